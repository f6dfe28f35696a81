/*
 * The scheme must be exactly lowercase http or https. Spaces, quoting and shell characters, DEL
 * and non-ASCII bytes all fail, while a %-delimited word passes because '%' is allowed.
 */
#include "text/server_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ValidServerUrl, SchemeAndCharacters) {
  const struct {
    const char* url;
    bool valid;
  } cases[] = {
      {"http://h:8080/", true},
      {"https://h/v1", true},
      {"http://u@h/a-b_c~d%20?q=1&r=2#f,g+h", true},
      {"HTTP://h", false},
      {"Https://h", false},
      {"ftp://h", false},
      {"http:/h", false},
      {"http://h/a b", false},
      {"http://h/\"", false},
      {"http://h/'", false},
      {"http://h/$(id)", false},
      {"http://h/`id`", false},
      {"http://h/;id", false},
      {"http://h/|id", false},
      {"http://h/\\", false},
      {"http://h/<>", false},
      {"http://h/!", false},
      {"http://h/^", false},
      {"http://h/*", false},
      {"http://h/[]", false},
      {"http://h/{}", false},
      {"http://h/\x7f", false},
      {"http://h/\xc3\xa9", false},
      {"http://h/%PATH%", true},
  };
  // Each failure message shows the URL, since many cases differ by a single byte.
  for (const auto& c : cases) EXPECT_EQ(text::valid_server_url(c.url), c.valid) << c.url;
}

}  // namespace
