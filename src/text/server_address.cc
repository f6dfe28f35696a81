/*
 * Accepts a server address only when it has an http or https scheme and every byte is alphanumeric
 * or in a short punctuation set.
 */
#include "text/server_address.h"

#include "text/ascii.h"

namespace text {

namespace {

constexpr std::string_view kUrlPunctuation = ":/.-_~%?&#=+@,";

}  // namespace

bool valid_server_url(std::string_view url) {
  if (url.substr(0, 7) != "http://" && url.substr(0, 8) != "https://") return false;
  for (char c : url) {
    if (!is_alnum(c) && kUrlPunctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace text
