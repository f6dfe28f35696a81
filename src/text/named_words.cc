/*
 * Splits a list at white space into words and keeps each word holding '=', cut at its first '='
 * into views of the list.
 */
#include "text/named_words.h"

namespace text {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::vector<NamedWord> named_words(std::string_view list) {
  std::vector<NamedWord> words;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_space(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !is_space(list[end])) ++end;
    const std::string_view word = list.substr(pos, end - pos);
    pos = end;
    const std::size_t eq = word.find('=');
    // "=b" gives an empty name and "a=" an empty value; both are kept.
    if (eq != std::string_view::npos) words.push_back({word.substr(0, eq), word.substr(eq + 1)});
  }
  return words;
}

}  // namespace text
