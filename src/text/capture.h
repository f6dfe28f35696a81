// Reading a whole stream (a child's output, a file) into one string, up to a
// fixed limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace text {

/// The most bytes a whole-stream read keeps: 8 MiB less one byte.
inline constexpr std::size_t kReadLimit = (std::size_t{8} << 20) - 1;

/// Reads up to n bytes into the buffer and returns how many; fewer only at the
/// end of the stream or on an error (the contract of fread).
using ReadFn = std::function<std::size_t(char* buffer, std::size_t n)>;

/// The bytes of a stream, NUL bytes included, up to its end (`read` gave 0)
/// or its first kReadLimit bytes: the rest of a longer stream is not read.
/// When memory runs out the read ends with what it had.
std::string read_all(const ReadFn& read);

}  // namespace text
