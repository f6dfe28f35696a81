#include "slots/slots_call.h"

#include <string>

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/server_url.h"
#include "slots/session_match.h"
#include "slots/session_slots.h"

namespace slots {

namespace {

// The server-address branch, for the address its route checked.
void reply_server_slots(const Context& ctx, const std::string& url, text::Output& out) {
  const std::string endpoint = slots_endpoint(url);
  std::string data;
  RequestCounters counters;
  // A page that shows the queue beside the slots still makes one call and
  // one curl run a poll.
  if (!fetch_with_counters(ctx, endpoint, "/slots", url, ctx.request.param("metrics") == "1", out,
                           &data, &counters)) {
    return;
  }
  std::string_view array;
  switch (read_slots_answer(data, &array)) {
    case SlotsAnswer::kArray: {
      text::JsonWriter json(out);
      begin_answer(out, json, endpoint);
      json.key("slots").literal(array);
      if (counters.any()) {
        json.key("metrics");
        write_counters(json, counters);
      }
      end_answer(out, json);
      return;
    }
    case SlotsAnswer::kObject:
      // The server's own object, passed through as it sent it.
      out.raw(text::kJsonHeader);
      out.raw(data);
      out.raw("\n");
      return;
    case SlotsAnswer::kNotJson:
      reply_bad_gateway(out, not_json("/slots"), endpoint);
      return;
  }
}

}  // namespace

void handle_slots(const Context& ctx, text::Output& out) {
  if (!ctx.server.empty()) {
    reply_server_slots(ctx, ctx.server, out);
    return;
  }
  const std::string id = ctx.request.param("id");
  if (id.empty() || !safe_id(id)) {
    text::reply_json_err(out, "400 Bad Request", "select a session or enter a llama.cpp URL");
  } else {
    reply_session_slots(ctx, id, out);
  }
}

}  // namespace slots
