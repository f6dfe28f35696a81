/*
 * A table test of safe_id covering the empty id, the 160-byte limit, path separators, spaces,
 * non-ASCII and percent bytes, and dot runs.
 */
#include "slots/session_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeId, AcceptsOnlyTheAllowedSet) {
  const struct {
    std::string id;
    bool safe;
  } cases[] = {
      {"", false},
      {"web", true},
      {"a.b:c-d_e", true},
      {".", true},
      {".hidden", true},
      {"a..b", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {"a%2e", false},
      {std::string(160, 'x'), true},
      {std::string(161, 'x'), false},
      {std::string(159, 'x') + "..", false},
  };
  // Each failure names its id.
  for (const auto& c : cases) EXPECT_EQ(slots::safe_id(c.id), c.safe) << c.id;
}

}  // namespace
