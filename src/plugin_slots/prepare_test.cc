/*
 * Checks that only the exact lowercase word "configured" in QV_LLAMA_ADDRESSES sets
 * only_configured_addresses.
 */
#include "plugin_slots/prepare.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadConfig, OnlyTheExactWordRestrictsAddresses) {
  const struct {
    const char* value;
    bool only;
  } cases[] = {
      {nullptr, false},       {"", false},
      {"any", false},         {"Configured", false},
      {"configured ", false}, {" configured", false},
      {"configured", true},
  };
  for (const auto& c : cases) {
    const auto env = platform::Environment::given({{"QV_LLAMA_ADDRESSES", c.value}});
    // Any case change, surrounding space, other word or absence must give false; a failure names
    // its value, or "unset" for null.
    EXPECT_EQ(slots::read_config(env).only_configured_addresses, c.only)
        << (c.value ? c.value : "unset");
  }
}

}  // namespace
