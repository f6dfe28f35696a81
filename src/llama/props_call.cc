// The props call watches a server without waking it: neither /props nor
// /metrics wakes a sleeping server or restarts its idle timer, as /slots does.
#include "llama/props_call.h"

#include <string>

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/model_list.h"
#include "llama/props_fields.h"
#include "llama/server_url.h"

namespace slots {

bool props_or_error(std::string_view body, PropsFields* props, std::string* error) {
  if (!read_props(body, props)) {
    *error = not_json("/props");
    return false;
  }
  return !read_error_message(body, error);
}

void handle_props(const Context& ctx, text::Output& out) {
  const std::string& url = ctx.server;
  const std::string endpoint = props_endpoint(url);
  std::string body;
  RequestCounters counters;
  if (!fetch_with_counters(ctx, endpoint, "/props", url, ctx.request.param("metrics") == "1", out,
                           &body, &counters)) {
    return;
  }
  PropsFields props;
  std::string error;
  if (!props_or_error(body, &props, &error)) {
    reply_bad_gateway(out, error, endpoint);
    return;
  }
  text::JsonWriter json(out);
  begin_answer(out, json, endpoint);
  json.key("props");
  write_props(json, props);
  if (counters.any()) {
    json.key("metrics");
    write_counters(json, counters);
  }
  end_answer(out, json);
}

}  // namespace slots
