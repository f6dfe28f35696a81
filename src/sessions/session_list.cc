/*
 * Runs the multiplexer tool, parses its listing into records and fills each record's session
 * directory fields.
 */
#include "sessions/session_list.h"

#include "sessions/session_dir.h"
#include "sessions/tmux_listing.h"
#include "sessions/tmux_tool.h"

namespace slots {

int list_tmux_sessions(const Places& places, std::vector<SessionRecord>* table) {
  if (table == nullptr) return 0;
  table->clear();
  const std::string listing = run_tmux_listing(tmux_path(places));
  // An empty listing, from a missing or silent tool, leaves the table cleared and returns 0.
  if (listing.empty()) return 0;
  *table = parse_tmux_listing(listing);
  for (SessionRecord& record : *table) find_session_dir(&record);
  return static_cast<int>(table->size());
}

}  // namespace slots
