/*
 * Checks a request's session identifier by its length, its character set and any ".." run before
 * it is joined into a path.
 */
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

}  // namespace slots
