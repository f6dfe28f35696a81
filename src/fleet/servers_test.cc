#include "fleet/servers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llama/address.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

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

// The allow-list compares origins as the API keys do: scheme and host in any
// case, the default port written or not, the path and query left aside, and
// the host being the one curl connects to (after any user information).
TEST(ConfiguredOrigin, ComparesWhatCurlConnectsTo) {
  const auto servers = slots::parse_servers(
      "a=http://Allowed:8080/v1 s=https://secure.example/x?model=m u=http://me:pw@plain/");
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://allowed:8080/slots", true},
      {"http://ALLOWED:8080/other/path?model=b#f", true},
      {"HTTP://allowed:08080", true},
      {"http://someone@allowed:8080/", true},
      {"https://secure.example:443/slots", true},
      {"https://SECURE.example", true},
      {"http://plain:80/slots", true},
      // Another port, scheme or host.
      {"http://allowed/slots", false},
      {"http://allowed:80", false},
      {"https://allowed:8080", false},
      {"http://secure.example", false},
      {"http://allowed.evil:8080", false},
      {"http://evil.allowed:8080", false},
      {"http://allowed:8080.evil", false},
      // Whatever stands before "@" is not the host; after "/", "?" or "#"
      // it is not the authority.
      {"http://allowed:8080@evil", false},
      {"http://allowed:8080@evil:8080", false},
      {"http://me:pw@evil/", false},
      {"http://evil:8080/@allowed:8080", false},
      {"http://evil:8080?@allowed:8080", false},
      {"http://evil:8080#@allowed:8080", false},
      {"http://", false},
      {"ftp://allowed:8080", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slots::has_configured_origin(servers, c.url), c.allowed) << c.url;
  }
  EXPECT_FALSE(slots::has_configured_origin({}, "http://allowed:8080"));
  // A configured address whose origin does not parse allows nothing.
  EXPECT_FALSE(slots::has_configured_origin(slots::parse_servers("e=http://"), "http://"));
}

}  // namespace
