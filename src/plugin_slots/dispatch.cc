#include "plugin_slots/dispatch.h"

#include <string>

#include "fleet/metrics_call.h"
#include "fleet/overview_call.h"
#include "fleet/servers_call.h"
#include "llama/address.h"
#include "llama/curl_fetcher.h"
#include "llama/models_call.h"
#include "llama/props_call.h"
#include "llama/router_call.h"
#include "plugin_slots/access.h"
#include "plugin_slots/page.h"
#include "sessions/sessions_call.h"
#include "slots/slots_call.h"

namespace slots {

namespace {

// The sessions answer carries the configured servers too (when there are
// any), so the page learns of them with the one call it makes at start.
void respond_sessions(const Context& ctx, text::Output& out) {
  handle_sessions(ctx, out, write_fleet_members);
}

// One row per call, tried top to bottom; a null action or format matches
// anything. `needs` is what the call is given and has checked before it
// starts (run_call). A request that matches no row gets the page.
struct Route {
  const char* action;
  const char* format;
  Needs needs;
  Call respond;
};

constexpr Route kRoutes[] = {
    {"sessions", nullptr, Needs::kHost, respond_sessions},
    {"slots", nullptr, Needs::kServerOrSession, handle_slots},
    {"models", nullptr, Needs::kServer, handle_models},
    {"props", nullptr, Needs::kServer, handle_props},
    {"servers", nullptr, Needs::kHost, handle_servers},
    {"metrics", nullptr, Needs::kHost, handle_metrics},
    {"router", nullptr, Needs::kServer, handle_router},
    {"overview", nullptr, Needs::kHost, handle_overview},
    {nullptr, "json", Needs::kServerOrSession, handle_slots},
};

bool matches(const char* want, const std::string& value) {
  return want == nullptr || value == want;
}

// The route of the request; null for the page.
const Route* route_of(const Request& request) {
  for (const Route& route : kRoutes) {
    if (matches(route.action, request.action) && matches(route.format, request.format)) {
      return &route;
    }
  }
  return nullptr;
}

}  // namespace

void answer(const Context& ctx, text::Output& out) {
  if (!check_access(ctx.request, ctx.config.password, out)) return;
  const Route* route = route_of(ctx.request);
  if (route == nullptr) {
    write_page(out);
    return;
  }
  run_call(route->needs, route->respond, ctx, out);
}

int run_request(int argc, const char* const* argv, const platform::Environment& env,
                text::Output& out) {
  const Request request = read_request(argc, argv, env);
  if (request.meta) {
    out.raw(kMetaLine);
    return 0;
  }
  if (route_of(request) == nullptr) {
    // The page needs the request alone: of the host's configuration only the
    // password is read, and nothing is made to reach servers, so its answer
    // costs little more than writing it.
    if (check_access(request, variable(env, "BOT_PASSWORD"), out)) write_page(out);
    return 0;
  }
  const Config config = read_config(env);
  CurlFetcher fetcher(config.api_keys, curl_environment(env));
  answer({request, config, fetcher}, out);
  return 0;
}

}  // namespace slots
