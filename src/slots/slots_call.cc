#include "slots/slots_call.h"

#include <string>

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/server_url.h"
#include "slots/session_match.h"
#include "slots/session_slots.h"
#include "text/json_reader.h"

namespace slots {

namespace {

constexpr std::string_view kUnable = "unable to fetch /slots from llama.cpp server";

// The server-address branch, for the address its route checked.
void reply_server_slots(const Context& ctx, const std::string& url, text::Output& out) {
  const std::string endpoint = slots_endpoint(url);
  std::string data;
  RequestCounters counters;
  // A page that shows the queue beside the slots still makes one call and
  // one curl run a poll.
  if (!fetch_with_counters(ctx, endpoint, url, ctx.request.param("metrics") == "1", kUnable, out,
                           &data, &counters)) {
    return;
  }
  // The array is taken as a string: an embedded NUL byte ends it.
  const std::string_view array = std::string_view(data).substr(0, data.find('\0'));
  if (data[0] == '[' && !text::is_json_array(array)) {
    // It goes inside this program's own JSON: only a whole JSON array may,
    // so that no server text becomes a key of the answer.
    text::reply_json_err(out, "502 Bad Gateway", "unexpected non-JSON response from /slots",
                         endpoint);
  } else if (data[0] == '[') {
    text::JsonWriter json(out);
    begin_answer(out, json, endpoint);
    json.key("slots").literal(array);
    if (counters.any()) {
      json.key("metrics");
      write_counters(json, counters);
    }
    end_answer(out, json);
  } else if (data[0] == '{') {
    out.raw(text::kJsonHeader);
    out.raw(data);
    out.raw("\n");
  } else {
    text::reply_json_err(out, "502 Bad Gateway", "unexpected non-JSON response from /slots",
                         endpoint);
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
