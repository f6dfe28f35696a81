/*
 * Tests text::read_all against a fake stream that serves a known letter pattern. The tests check
 * kept lengths around the block sizes and the read limit, check that no byte past the limit is
 * ever requested, and check that NUL bytes survive.
 */
#include "text/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A stream of `total` bytes that delivers at most `chunk` bytes per call
// underneath, read with fread's contract (full requests until the end).
struct FakeStream {
  std::size_t total;
  std::size_t served = 0;
  std::size_t calls = 0;

  std::size_t read(char* buffer, std::size_t n) {
    ++calls;
    const std::size_t got = std::min(n, total - served);
    // Each byte is a letter chosen by its position, so the last kept byte shows where the read
    // stopped; for example, position 16383 gives 'a' + 16383 % 26, which is 'd'.
    for (std::size_t i = 0; i < got; ++i) buffer[i] = static_cast<char>('a' + (served + i) % 26);
    served += got;
    return got;
  }
};

std::string read_all(FakeStream& stream) {
  return text::read_all([&](char* b, std::size_t n) { return stream.read(b, n); });
}

TEST(ReadAll, LengthsAroundTheBlockSizes) {
  const std::size_t kMax = text::kReadLimit;
  const struct {
    std::size_t total;
    std::size_t expected;
  } cases[] = {
      {0, 0},
      {1, 1},
      {16383, 16383},
      {16384, 16384},
      {4u << 20, 4u << 20},
      {kMax - 1, kMax - 1},
      {kMax, kMax},
      {kMax + 1, kMax},
      {kMax + 12346, kMax},
  };
  for (const auto& c : cases) {
    FakeStream stream{c.total};
    const std::string result = read_all(stream);
    EXPECT_EQ(result.size(), c.expected) << c.total;
    // The stream serves all it is asked for, so served equal to expected proves that read_all
    // never asked for bytes beyond what it keeps.
    EXPECT_EQ(stream.served, c.expected) << c.total << ": read past what is kept";
    if (c.expected > 0) {
      EXPECT_EQ(result.back(), static_cast<char>('a' + (c.expected - 1) % 26));
    }
  }
}

TEST(ReadAll, KeepsEmbeddedNulBytes) {
  const std::string bytes("a\0b", 3);
  std::size_t pos = 0;
  const std::string result = text::read_all([&](char* b, std::size_t n) {
    const std::size_t got = std::min(n, bytes.size() - pos);
    bytes.copy(b, got, pos);
    pos += got;
    return got;
  });
  EXPECT_EQ(result, bytes);
}

}  // namespace
