#include "plugin_slots/dispatch.h"

#include "fleet/metrics_call.h"
#include "fleet/overview_call.h"
#include "fleet/servers_call.h"
#include "llama/curl_fetcher.h"
#include "llama/models_call.h"
#include "llama/props_call.h"
#include "llama/router_call.h"
#include "plugin_slots/access.h"
#include "plugin_slots/page.h"
#include "plugin_slots/prepare.h"
#include "sessions/sessions_call.h"
#include "slots/slots_call.h"

namespace slots {

namespace {

void respond_page(const Context&, text::Output& out) {
  write_page(out);
}

// The sessions answer carries the configured servers too (when there are
// any), so the page learns of them with the one call it makes at start.
void respond_sessions(const Context& ctx, text::Output& out) {
  handle_sessions(ctx, out, write_fleet_members);
}

// One row per responder, tried top to bottom; a null field matches anything.
struct Route {
  const char* action;
  const char* format;
  void (*respond)(const Context&, text::Output&);
};

constexpr Route kRoutes[] = {
    {"sessions", nullptr, respond_sessions}, {"slots", nullptr, handle_slots},
    {"models", nullptr, handle_models},      {"props", nullptr, handle_props},
    {"servers", nullptr, handle_servers},    {"metrics", nullptr, handle_metrics},
    {"router", nullptr, handle_router},      {"overview", nullptr, handle_overview},
    {nullptr, "json", handle_slots},         {nullptr, nullptr, respond_page},
};

bool matches(const char* want, const std::string& value) {
  return want == nullptr || value == want;
}

}  // namespace

void answer(const Context& ctx, text::Output& out) {
  if (!check_access(ctx.request, ctx.config.password, out)) return;
  for (const Route& route : kRoutes) {
    if (matches(route.action, ctx.request.action) && matches(route.format, ctx.request.format)) {
      route.respond(ctx, out);
      return;
    }
  }
}

int run_request(int argc, const char* const* argv, const platform::Environment& env,
                text::Output& out) {
  const Request request = read_request(argc, argv, env);
  if (request.meta) {
    out.raw(kMetaLine);
    return 0;
  }
  const Config config = read_config(env);
  CurlFetcher fetcher(config.api_keys, curl_environment(env));
  answer({request, config, fetcher}, out);
  return 0;
}

}  // namespace slots
