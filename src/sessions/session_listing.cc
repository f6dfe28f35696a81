/*
 * Lists sessions and resolves a session id to a folder. Sessions come first from the multiplexer
 * tool's listing, each given its session directory. Only when that yields none are the
 * subdirectories of the first default root listed instead. find_session looks for the id as a
 * folder under each default root, then for a tool session with exactly that name, then for one
 * whose name contains it.
 */
#include "sessions/session_listing.h"

#include "sessions/session_dir.h"
#include "sessions/session_roots.h"
#include "sessions/tmux_listing.h"
#include "sessions/tmux_tool.h"

namespace slots {

namespace {

// The sessions the tool lists, each with its session directory; none when
// the tool cannot be run, prints nothing or its listing holds none.
std::vector<ListedSession> tool_sessions(const Places& places) {
  std::vector<ListedSession> sessions;
  const std::string listing = run_tmux_listing(tmux_path(places));
  if (listing.empty()) return sessions;
  std::vector<SessionRecord> records = parse_tmux_listing(listing);
  sessions.reserve(records.size());
  for (SessionRecord& record : records) {
    find_session_dir(&record);
    // The fields are moved out because `records` is dropped once this loop ends.
    sessions.push_back({std::move(record.name), std::move(record.sid),
                        std::move(record.session_dir), record.has_slots});
  }
  return sessions;
}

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
    // The full folder name serves as both name and sid, while the path uses the name cut to
    // kEntryNameLimit.
    session.sid = entry.name;
    session.dir = platform::join(root, entry.name.substr(0, kEntryNameLimit));
    session.has_slots = platform::file_exists(slots_json_path(session.dir));
    sessions->push_back(std::move(session));
  }
}

}  // namespace

std::vector<ListedSession> list_sessions(const Places& places) {
  std::vector<ListedSession> sessions = tool_sessions(places);
  if (sessions.empty()) list_first_root(places, &sessions);
  return sessions;
}

std::string find_session(const Places& places, std::string_view id) {
  for (const std::string& root : collect_default_roots(places)) {
    // The first root holding a folder named `id` wins, and the tool is not run at all.
    const std::string candidate = platform::join(root, id);
    if (platform::is_dir(candidate)) return candidate;
  }
  const std::vector<ListedSession> sessions = tool_sessions(places);
  for (const ListedSession& session : sessions) {
    if (!session.dir.empty() && session.name == id) return session.dir;
  }
  // Only when no name is exactly right does a partial one count.
  for (const ListedSession& session : sessions) {
    // Sessions without a directory are passed over in both passes. For example, id "dev" finds
    // "web-dev" only if no session is named exactly "dev".
    if (!session.dir.empty() && session.name.find(id) != std::string::npos) return session.dir;
  }
  return {};
}

}  // namespace slots
