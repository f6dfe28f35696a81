#include "text/server_address.h"

namespace text {

namespace {

constexpr std::string_view kUrlPunctuation = ":/.-_~%?&#=+@,";

// isalnum in the "C" locale, without consulting the locale at all.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool valid_server_url(std::string_view url) {
  if (url.substr(0, 7) != "http://" && url.substr(0, 8) != "https://") return false;
  for (char c : url) {
    if (!is_ascii_alnum(c) && kUrlPunctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace text
