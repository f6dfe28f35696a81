#include "slots/session_slots.h"

#include <string>
#include <vector>

#include "sessions/session_list.h"
#include "sessions/session_roots.h"
#include "slots/session_match.h"
#include "slots/slots_file.h"

namespace slots {

namespace {

constexpr std::string_view kNotFound = "404 Not Found";
constexpr std::string_view kNoSession = "session not found on this node";
constexpr std::string_view kNoSlotsFile =
    "no slots.json for this session (not using llama.cpp slots publisher)";

// The session directory for `id`: a directory of that name under the first
// root that has one; only when none has, the tool's sessions, by exact name
// and then by part of the name. Empty when the session is not found.
std::string find_session_dir_for(const Places& places, std::string_view id) {
  for (const std::string& root : collect_default_roots(places)) {
    // Roots keep at most 511 characters and a safe id 160, so the path is
    // never cut.
    const std::string candidate = platform::join(root, id);
    if (platform::is_dir(candidate)) return candidate;
  }
  std::vector<SessionRecord> table;
  table.reserve(kMaxSessions);
  if (list_tmux_sessions(places, &table) <= 0) return {};
  const SessionRecord* record = match_listed_session(table, id);
  return record != nullptr ? record->session_dir : std::string();
}

}  // namespace

void reply_session_slots(const Context& ctx, std::string_view id, text::Output& out) {
  const std::string session_dir = find_session_dir_for(ctx.config.places, id);
  if (session_dir.empty()) {
    text::reply_json_err(out, kNotFound, kNoSession);
    return;
  }
  relay_slots_file(session_dir, out);
}

void relay_slots_file(const std::string& session_dir, text::Output& out) {
  const std::string path = platform::join(session_dir, "slots.json");
  std::string bytes;
  // An empty file or a single byte is no slot data.
  if (!read_slots_file(path, &bytes) || bytes.size() < 2) {
    text::reply_json_err(out, kNotFound, kNoSlotsFile);
    return;
  }
  // Relayed as read: not parsed, trimmed or wrapped, NUL bytes included.
  out.raw(text::kJsonHeader);
  out.raw(bytes);
  if (bytes.back() != '\n') out.raw("\n");
}

}  // namespace slots
