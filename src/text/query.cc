/*
 * Looks up a query parameter by scanning the '&'-separated segments for the first that starts with
 * the name and '='. Its value is then decoded with percent_byte and '+' as space, bounded both
 * before and after decoding.
 */
#include "text/query.h"

#include "text/ascii.h"

namespace text {

int percent_byte(std::string_view text, std::size_t at) {
  // at + 2 must lie inside text, so a '%' with fewer than two bytes after it is no escape and is
  // copied as written.
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int high = hex_value(text[at + 1]);
  const int low = hex_value(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool get_query_val(std::string_view query, std::string_view name, std::size_t limit,
                   std::string* out) {
  out->clear();
  if (query.empty() || name.empty()) return false;

  std::string_view raw;
  bool found = false;
  for (std::size_t start = 0; start <= query.size();) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view segment = query.substr(start, end - start);
    if (segment.size() > name.size() && segment.substr(0, name.size()) == name &&
        segment[name.size()] == '=') {
      raw = segment.substr(name.size() + 1);
      found = true;
      break;
    }
    start = end + 1;
  }
  if (!found) return false;
  raw = raw.substr(0, kRawValueLimit);

  std::size_t i = 0;
  // The limit is checked per decoded byte, so "%41%42%43%44" with limit 3 stops at "ABC".
  while (i < raw.size() && out->size() < limit) {
    if (const int byte = percent_byte(raw, i); byte >= 0) {
      out->push_back(static_cast<char>(byte));
      i += 3;
    } else {
      out->push_back(raw[i] == '+' ? ' ' : raw[i]);
      i += 1;
    }
  }
  // A decoded NUL ends the value.
  const std::size_t nul = out->find('\0');
  if (nul != std::string::npos) out->resize(nul);
  return true;
}

}  // namespace text
