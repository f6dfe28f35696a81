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

}  // namespace text
