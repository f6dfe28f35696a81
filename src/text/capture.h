// Whole-stream capture into one growing buffer with a fixed ceiling.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace text {

/// Largest buffer a capture grows to; it holds at most one byte less of data.
inline constexpr std::size_t kCaptureCeiling = 8u << 20;

/// Everything a stream delivered, NUL-terminated (the terminator is not
/// counted in `size`). The data may itself hold NUL bytes.
struct Capture {
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data;
  std::size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

/// Reads up to n bytes into the buffer and returns how many; fewer only at the
/// end of the stream or on an error (the contract of fread).
using ReadFn = std::function<std::size_t(char* buffer, std::size_t n)>;

/// Reads a stream (a child's output, a file) to its end, or to kCaptureCeiling less one byte: a
/// longer stream yields that many of its first bytes and the rest is not read. When memory runs
/// out the capture ends with what was read; `data` is null only when none could be had at all.
Capture read_pipe_all(const ReadFn& read);

/// read_pipe_all into a string, with the same ceiling.
std::string read_all(const ReadFn& read);

}  // namespace text
