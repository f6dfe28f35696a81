#include "text/capture.h"

#include <algorithm>
#include <new>

namespace text {

namespace {

// The first block read into; each next one is twice as long, up to kReadLimit.
constexpr std::size_t kFirstBlock = 16384;

}  // namespace

std::string read_all(const ReadFn& read) {
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used == kReadLimit) break;
      try {
        bytes.resize(std::min(std::max(kFirstBlock, used * 2), kReadLimit));
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    const std::size_t got = read(bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    used += got;
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace text
