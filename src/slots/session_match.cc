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

}  // namespace slots
