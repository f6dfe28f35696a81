// Query-string lookup with URL decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// The longest raw (undecoded) value get_query_val decodes: the rest of a
/// longer one is not looked at.
inline constexpr std::size_t kRawValueLimit = 1023;

/// The byte that the escape "%XX" (two hexadecimal digits, either case) at
/// `text[at]` stands for, or -1 when no whole escape starts there.
int percent_byte(std::string_view text, std::size_t at);

/// Finds the first "name=value" segment of `query` (segments are split at '&'
/// only; names are compared undecoded) and stores its value, decoded ("%XX"
/// escapes and '+' for space), in `out`. The raw value is cut to
/// kRawValueLimit bytes before decoding (an escape the cut splits comes out
/// as written) and the decoded value to `limit` bytes; a decoded NUL ends the
/// value. Returns true when the parameter was found (an empty value
/// included). On false `out` is empty. An empty query or name finds nothing.
bool get_query_val(std::string_view query, std::string_view name, std::size_t limit,
                   std::string* out);

}  // namespace text
