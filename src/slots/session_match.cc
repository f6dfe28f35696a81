#include "slots/session_match.h"

namespace slots {

bool safe_id(std::string_view id) {
  constexpr std::size_t kMaxIdLength = 160;
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char c : id) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != '-' && c != '.' && c != ':' && c != '_') return false;
  }
  return id.find("..") == std::string_view::npos;
}

const SessionRecord* match_listed_session(const std::vector<SessionRecord>& table,
                                          std::string_view id) {
  for (const SessionRecord& record : table) {
    if (!record.session_dir.empty() && record.name == id) return &record;
  }
  // Only when no name is exactly right does a partial one count.
  for (const SessionRecord& record : table) {
    if (!record.session_dir.empty() && record.name.find(id) != std::string::npos) return &record;
  }
  return nullptr;
}

}  // namespace slots
