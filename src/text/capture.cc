#include "text/capture.h"

namespace text {

namespace {

constexpr std::size_t kFirstBlock = 16384;
constexpr std::size_t kGrowSlack = 1024;

// Reads the stream into a block that `resize` makes `size` bytes long (null
// when it cannot, the block then left as it was), first kFirstBlock, then
// twice as long each time it is nearly full, up to kCaptureCeiling. One byte
// always stays free for a terminating NUL. Returns the bytes read, or
// nothing when not even the first block could be had.
std::optional<std::size_t> fill(const ReadFn& read,
                                const std::function<char*(std::size_t size)>& resize) {
  std::size_t size = kFirstBlock;
  char* block = resize(size);
  if (block == nullptr) return std::nullopt;
  std::size_t used = 0;
  for (;;) {
    const std::size_t got = read(block + used, size - 1 - used);
    if (got == 0) break;
    used += got;
    if (size - used >= kGrowSlack) continue;
    if (size > kCaptureCeiling / 2) break;
    char* grown = resize(size * 2);
    if (grown == nullptr) break;
    block = grown;
    size *= 2;
  }
  return used;
}

}  // namespace

Capture read_pipe_all(const ReadFn& read) {
  Capture capture;
  char* block = nullptr;
  const std::optional<std::size_t> used = fill(read, [&block](std::size_t size) {
    char* grown = static_cast<char*>(std::realloc(block, size));
    if (grown != nullptr) block = grown;
    return grown;
  });
  if (!used) return capture;
  block[*used] = '\0';
  capture.data.reset(block);
  capture.size = *used;
  return capture;
}

std::string read_all(const ReadFn& read) {
  std::string bytes;
  const std::optional<std::size_t> used = fill(read, [&bytes](std::size_t size) -> char* {
    try {
      bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return bytes.data();
  });
  bytes.resize(used.value_or(0));
  return bytes;
}

}  // namespace text
