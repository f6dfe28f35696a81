#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Every byte against the "C" locale's own classes (the tests never set
// another): a signed char from 128 up is in none of them.
TEST(Ascii, EveryByteAsTheCLocaleHasIt) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool ascii = b < 128;
    EXPECT_EQ(text::is_alnum(c), ascii && std::isalnum(b) != 0) << b;
    EXPECT_EQ(text::is_control(c), ascii && std::iscntrl(b) != 0) << b;
    const int hex = !ascii || std::isxdigit(b) == 0 ? -1
                    : std::isdigit(b) != 0          ? b - '0'
                                                    : std::tolower(b) - 'a' + 10;
    EXPECT_EQ(text::hex_value(c), hex) << b;
  }
  EXPECT_TRUE(text::has_control("a\x7f"));
  EXPECT_FALSE(text::has_control("caf\xc3\xa9"));
}

}  // namespace
