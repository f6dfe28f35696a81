#include "text/number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FormatNumber, ShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"}, {3, "3"}, {-2, "-2"}, {0.25, "0.25"}, {1e21, "1e+21"}, {123456789, "123456789"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::format_number(c.value), c.text) << c.text;
}

TEST(ReadUnsigned, DigitsOnlyAndNotAboveTheLimit) {
  const struct {
    const char* digits;
    std::uint64_t max;
    bool ok;
    std::uint64_t value;
  } cases[] = {
      {"0", 9, true, 0},
      {"65535", 65535, true, 65535},
      {"65536", 65535, false, 0},
      {"007", 255, true, 7},
      {"", 9, false, 0},
      {"-1", 9, false, 0},
      {"1 ", 9, false, 0},
      {"+1", 9, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t value = 42;
    EXPECT_EQ(text::read_unsigned(c.digits, c.max, &value), c.ok) << c.digits;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.digits;
    }
  }
}

}  // namespace
