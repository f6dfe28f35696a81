#include "slots/session_match.h"

#include "text/ascii.h"

namespace slots {

bool safe_id(std::string_view id) {
  constexpr std::size_t kMaxIdLength = 160;
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char c : id) {
    if (!text::is_alnum(c) && c != '-' && c != '.' && c != ':' && c != '_') return false;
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
