#include "llama/address.h"

#include "llama/origin.h"
#include "llama/server_url.h"
#include "text/server_address.h"

namespace slots {

bool has_configured_origin(const std::vector<ConfiguredServer>& servers, std::string_view url) {
  const auto origin = address_origin(url);
  if (!origin) return false;
  for (const ConfiguredServer& server : servers) {
    if (address_origin(server.url) == origin) return true;
  }
  return false;
}

Chosen choose_address(const Context& ctx, std::string* address, text::Output& out) {
  const std::string url = ctx.request.url();
  if (!url.empty()) {
    if (!text::valid_server_url(url)) {
      text::reply_json_err(out, "400 Bad Request", kInvalidUrl, url);
      return Chosen::kAnswered;
    }
    // Normalising only changes the path, so the origin checked is the one
    // curl connects to.
    if (ctx.config.only_configured_addresses &&
        !has_configured_origin(ctx.config.servers, normalise_server_url(url))) {
      text::reply_json_err(out, "403 Forbidden", kAddressNotAllowed, url);
      return Chosen::kAnswered;
    }
    *address = url;
    return Chosen::kAddress;
  }
  const std::string name = ctx.request.param("server");
  if (!name.empty()) {
    const ConfiguredServer* server = find_server(ctx.config.servers, name);
    if (server == nullptr) {
      text::reply_json_err(out, "404 Not Found", kUnknownServer);
      return Chosen::kAnswered;
    }
    *address = server->url;
    return Chosen::kAddress;
  }
  return Chosen::kNone;
}

void run_call(Needs needs, Call call, Context ctx, text::Output& out) {
  if (needs == Needs::kServer || needs == Needs::kServerOrSession) {
    switch (choose_address(ctx, &ctx.server, out)) {
      case Chosen::kAddress:
        break;
      case Chosen::kAnswered:
        return;
      case Chosen::kNone:
        if (needs == Needs::kServerOrSession) break;
        text::reply_json_err(out, "400 Bad Request", "enter a llama.cpp URL");
        return;
    }
  }
  call(ctx, out);
}

}  // namespace slots
