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

namespace {

constexpr std::string_view kBadGateway = "502 Bad Gateway";
constexpr std::string_view kUnable = "unable to fetch /props from llama.cpp server";

}  // namespace

void handle_props(const Context& ctx, text::Output& out) {
  const std::string& url = ctx.server;
  const std::string endpoint = props_endpoint(url);
  std::string body;
  RequestCounters counters;
  if (!fetch_with_counters(ctx, endpoint, url, ctx.request.param("metrics") == "1", kUnable, out,
                           &body, &counters)) {
    return;
  }
  PropsFields props;
  if (!read_props(body, &props)) {
    text::reply_json_err(out, kBadGateway, "unexpected non-JSON response from /props", endpoint);
    return;
  }
  std::string message;
  if (read_error_message(body, &message)) {
    text::reply_json_err(out, kBadGateway, message, endpoint);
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
