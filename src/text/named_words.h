// Lists of NAME=VALUE words, as the host's variables hold them
// (QV_LLAMA_SERVERS, QV_LLAMA_API_KEYS).
#pragma once

#include <string_view>
#include <vector>

namespace text {

/// One NAME=VALUE word.
struct NamedWord {
  std::string_view name;
  std::string_view value;
};

/// The words of `list`, separated by white space (space, tab, line feed,
/// carriage return), split at their first "=" (a value may hold more, as a
/// URL's query does); words without "=" are skipped. The views point into
/// `list`.
std::vector<NamedWord> named_words(std::string_view list);

}  // namespace text
