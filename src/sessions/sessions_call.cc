#include "sessions/sessions_call.h"

#include "sessions/session_listing.h"

namespace slots {

void handle_sessions(const Context& ctx, text::Output& out, MoreMembers more) {
  // The opening goes out before any discovery: whatever fails later can only
  // shorten the list, never turn the answer into an error.
  out.raw(text::kJsonHeader);
  text::JsonWriter json(out);
  json.begin_object().key("ok").boolean(true).key("sessions").begin_array();
  for (const ListedSession& session : list_sessions(ctx.config.places)) {
    json.begin_object().key("name").string(session.name).key("sid").string(session.sid);
    json.key("has_slots").boolean(session.has_slots).end_object();
  }
  json.end_array();
  if (more != nullptr) more(ctx, json);
  json.end_object();
  out.raw("\n");
}

}  // namespace slots
