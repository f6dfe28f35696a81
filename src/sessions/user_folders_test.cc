#include "sessions/user_folders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Windows builds the tool's place from the whole LOCALAPPDATA (only the
// finished path is cut, to 511); POSIX from the root-2 base, cut to 460.
TEST(DefaultToolPath, FromTheAppDataFolder) {
  for (const std::size_t length : {10u, 460u, 470u, 484u}) {
    const std::string base(length, 'a');
    slots::Places places;
    places.localappdata = base;
    const std::string expected = platform::kWindows
                                     ? base + "\\velunora\\velunora-tmux.exe"
                                     : base.substr(0, 460) + "/velunora/velunora-tmux";
    EXPECT_EQ(slots::default_tool_path(places), expected) << length;
  }
  EXPECT_EQ(slots::default_tool_path(slots::Places()), "");
}

}  // namespace
