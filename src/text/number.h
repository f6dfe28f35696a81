// Numbers as the program writes and reads them in text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

/// `value` as JSON and the Prometheus text format both write a number: the
/// shortest text that reads back as the same double ("3", "0.25", "1e+21").
/// `value` must be finite.
std::string format_number(double value);

/// Reads `digits`, which must be one or more decimal digits and nothing
/// else, into `value`. False when it is empty, holds anything but digits or
/// stands for more than `max`.
bool read_unsigned(std::string_view digits, std::uint64_t max, std::uint64_t* value);

/// What JavaScript's Number() gives for the text `text`: white space (that
/// of JavaScript, UTF-8 encoded) trimmed from both ends, then 0 when nothing
/// is left; an optionally signed decimal ("12", "-1.5e3", ".5", "5."), or
/// "Infinity"; an unsigned "0x", "0o" or "0b" integer; NaN for anything else.
double number_from_text(std::string_view text);

}  // namespace text
