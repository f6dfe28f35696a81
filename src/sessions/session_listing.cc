#include "sessions/session_listing.h"

#include "sessions/session_list.h"
#include "sessions/session_roots.h"

namespace slots {

namespace {

void list_first_root(const Places& places, std::vector<ListedSession>* sessions) {
  const std::vector<std::string> roots = collect_default_roots(places);
  if (roots.empty()) return;
  const std::string& root = roots.front();
  std::vector<platform::DirEntry> entries;
  if (!platform::list_dir(root, &entries)) return;
  for (const platform::DirEntry& entry : entries) {
    if (sessions->size() == kMaxSessions) break;
    if (entry.name.empty() || entry.name[0] == '.' || !entry.is_dir) continue;
    ListedSession session;
    session.name = entry.name;
    session.sid = entry.name;
    session.dir = platform::join(root, entry.name.substr(0, kEntryNameLimit));
    session.has_slots = platform::file_exists(platform::join(session.dir, "slots.json"));
    sessions->push_back(std::move(session));
  }
}

}  // namespace

std::vector<ListedSession> list_sessions(const Places& places) {
  std::vector<ListedSession> sessions;
  std::vector<SessionRecord> table;
  table.reserve(kMaxSessions);
  if (list_tmux_sessions(places, &table) > 0) {
    for (SessionRecord& record : table) {
      sessions.push_back({std::move(record.name), std::move(record.sid),
                          std::move(record.session_dir), record.has_slots});
    }
  } else {
    list_first_root(places, &sessions);
  }
  return sessions;
}

}  // namespace slots
