/*
 * Checks parse_servers and read_config against tables of inputs. parse_servers is tested on
 * separators, skips, repeats, length bounds and the 64-entry cap. read_config is tested on which
 * spellings of QV_LLAMA_ADDRESSES turn on the restriction.
 */
#include "context/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Flattens the entries into pairs so that EXPECT_EQ compares whole lists, order included.
Entries parsed(std::string_view value) {
  Entries out;
  for (const slots::ConfiguredServer& s : slots::parse_servers(value))
    out.emplace_back(s.name, s.url);
  return out;
}

TEST(ParseServers, EntriesSkipsAndRepeats) {
  const std::string name64(64, 'n');
  const struct {
    std::string value;
    Entries expected;
  } cases[] = {
      {"", {}},
      {"a=http://h:1", {{"a", "http://h:1"}}},
      {" \t\r\na=http://h:1\n\nb.c_d-9=https://x/v1?model=m=1 ",
       {{"a", "http://h:1"}, {"b.c_d-9", "https://x/v1?model=m=1"}}},
      {"a=http://one a=http://two", {{"a", "http://one"}}},
      {"=http://h noequals a b/c=http://h é=http://h", {}},
      {"a=ftp://h b=http://h/'x' c= d=http://ok", {{"d", "http://ok"}}},
      {name64 + "=http://h " + name64 + "x=http://h", {{name64, "http://h"}}},
      {"long=http://h/" + std::string(510, 'p') + " ok=http://h", {{"ok", "http://h"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.value), c.expected) << c.value;
}

// Of 70 valid entries, only the first 64 (s0 to s63) come back.
TEST(ParseServers, KeepsAtMost64) {
  std::string value;
  for (int i = 0; i < 70; ++i) {
    value += 's';
    value += std::to_string(i);
    value += "=http://h ";
  }
  const Entries entries = parsed(value);
  ASSERT_EQ(entries.size(), 64u);
  EXPECT_EQ(entries.back().first, "s63");
}

// A null value leaves the variable unset.
TEST(ReadConfig, OnlyTheExactWordRestrictsAddresses) {
  const struct {
    const char* value;
    bool only;
  } cases[] = {
      {nullptr, false},       {"", false},
      {"any", false},         {"Configured", false},
      {"configured ", false}, {" configured", false},
      {"configured", true},
  };
  for (const auto& c : cases) {
    const auto env = platform::Environment::given({{"QV_LLAMA_ADDRESSES", c.value}});
    EXPECT_EQ(slots::read_config(env).only_configured_addresses, c.only)
        << (c.value ? c.value : "unset");
  }
}

}  // namespace
