/*
 * Table tests for format_number's shortest round-trip text, read_unsigned's digits-only parse with
 * its limit, and number_from_text against JavaScript's Number().
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The limit is inclusive: 65535 passes with max 65535 and 65536 fails. UINT64_MAX itself reads
// back, which tests the overflow check at the edge of the type.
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
    // 42 is a sentinel; it is compared only when the read succeeds.
    std::uint64_t value = 42;
    EXPECT_EQ(text::read_unsigned(c.digits, c.max, &value), c.ok) << c.digits;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.digits;
    }
  }
}

// The cases of JavaScript's Number() that the slot figures meet (the shared
// case table of the slot figures checks them against the page itself).
TEST(NumberFromText, AsJavaScriptReadsIt) {
  // JavaScript takes prefixed integers only unsigned, so "-0x10" is NaN, while signed decimals and
  // "Infinity" are read.
  const struct {
    const char* text;
    double value;  // NaN: no number
  } cases[] = {
      {"", 0},
      {" \t\n", 0},
      {"12", 12},
      {" -1.5e3 ", -1500},
      {".5", 0.5},
      {"5.", 5},
      {"+7", 7},
      {"0x1F", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"1e-2", 0.01},
      {"\xC2\xA0"
       "3\xE2\x80\x89",
       3},
      {"-Infinity", -HUGE_VAL},
      {"Infinity", HUGE_VAL},
      {".", NAN},
      {"1e", NAN},
      {"12 tokens", NAN},
      {"-0x10", NAN},
      {"0x", NAN},
      {"0b2", NAN},
      {"inf", NAN},
      {"nan", NAN},
      {"1_000", NAN},
      {"1.2.3", NAN},
  };
  for (const auto& c : cases) {
    const double got = text::number_from_text(c.text);
    // NaN never equals itself, so the NaN cases check isnan instead of EXPECT_EQ.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(got)) << c.text;
    } else {
      EXPECT_EQ(got, c.value) << c.text;
    }
  }
}

}  // namespace
