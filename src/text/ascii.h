// Classes of ASCII bytes, the same whatever the locale: every byte from 128
// up is in none of them.
#pragma once

#include <string_view>

namespace text {

/// True for A-Z, a-z and 0-9 (isalnum in the "C" locale).
constexpr bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// True for the characters an address never percent-encodes: A-Z, a-z, 0-9
/// and - . _ ~.
constexpr bool is_unreserved(char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

/// True for a control byte: 0x00 to 0x1F and DEL (0x7F).
constexpr bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

/// True when some byte of `text` is a control byte.
constexpr bool has_control(std::string_view text) {
  for (const char c : text) {
    if (is_control(c)) return true;
  }
  return false;
}

/// Value of one hexadecimal digit: 0-9 for '0'-'9', 10-15 for 'a'-'f' and
/// 'A'-'F', -1 for anything else.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace text
