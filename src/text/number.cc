#include "text/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "text/ascii.h"

namespace text {

std::string format_number(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

bool read_unsigned(std::string_view digits, std::uint64_t max, std::uint64_t* value) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    // Checked before it could overflow: max / 10 and the last digit bound it.
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

namespace {

// The length of the JavaScript white space character that `text` starts
// with, or 0: the ASCII blanks and line ends, and the UTF-8 forms of U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
std::size_t space_at(std::string_view text) {
  static constexpr std::string_view kWide[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                               "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                                               "\xE3\x80\x80", "\xEF\xBB\xBF"};
  if (text.empty()) return 0;
  if (std::string_view(" \t\n\v\f\r").find(text[0]) != std::string_view::npos) return 1;
  if (text.size() >= 3 && text.substr(0, 2) == "\xE2\x80" &&
      static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x8A) {
    return 3;
  }
  for (const std::string_view wide : kWide) {
    if (text.substr(0, wide.size()) == wide) return wide.size();
  }
  return 0;
}

std::string_view trim_spaces(std::string_view text) {
  for (std::size_t n; (n = space_at(text)) > 0;) text.remove_prefix(n);
  for (;;) {
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
      if (space_at(text.substr(text.size() - k)) == k) n = k;
    }
    if (n == 0) return text;
    text.remove_suffix(n);
  }
}

std::size_t digits_at(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && text[pos + n] >= '0' && text[pos + n] <= '9') ++n;
  return n;
}

// An integer in base 16, 8 or 2 after its prefix; NaN unless every byte is
// a digit of the base and there is one at least.
double integer_in_base(std::string_view digits, int base) {
  if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  for (const char c : digits) {
    const int d = hex_value(c);
    if (d < 0 || d >= base) return std::numeric_limits<double>::quiet_NaN();
    value = value * base + d;
  }
  return value;
}

}  // namespace

double number_from_text(std::string_view text) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  text = trim_spaces(text);
  if (text.empty()) return 0;
  if (text.size() > 2 && text[0] == '0') {
    const char prefix = static_cast<char>(text[1] | 0x20);
    if (prefix == 'x') return integer_in_base(text.substr(2), 16);
    if (prefix == 'o') return integer_in_base(text.substr(2), 8);
    if (prefix == 'b') return integer_in_base(text.substr(2), 2);
  }
  std::size_t pos = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (text.substr(pos) == "Infinity") {
    return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
  }
  // Digits with an optional fraction (one side of the point may be empty,
  // not both), then an optional exponent; strtod reads what passed.
  const std::size_t whole = digits_at(text, pos);
  pos += whole;
  std::size_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    fraction = digits_at(text, pos + 1);
    pos += 1 + fraction;
  }
  if (whole + fraction == 0) return kNaN;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t at = pos + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = digits_at(text, at);
    if (exponent == 0) return kNaN;
    pos = at + exponent;
  }
  if (pos != text.size()) return kNaN;
  return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace text
