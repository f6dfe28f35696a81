#include "text/named_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each word as "name|value", joined by commas.
std::string words_of(std::string_view list) {
  std::string out;
  for (const text::NamedWord& word : text::named_words(list)) {
    if (!out.empty()) out += ',';
    out.append(word.name).append("|").append(word.value);
  }
  return out;
}

TEST(NamedWords, SplitsAtWhiteSpaceAndEachWordsFirstEquals) {
  const struct {
    const char* list;
    const char* words;
  } cases[] = {
      {"", ""},
      {"a=1", "a|1"},
      {" \t\r\na=1\r\n b=2 \t", "a|1,b|2"},
      {"a=http://h/x?m=1&n=2", "a|http://h/x?m=1&n=2"},  // the value keeps its own "="
      {"no-equals a= =b", "a|,|b"},                      // empty parts kept, word without "=" not
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.list), c.words) << c.list;
}

}  // namespace
