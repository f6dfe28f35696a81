// The default session roots: folders whose subdirectories are sessions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "context/config.h"

namespace slots {

/// The most bytes of a root's path kept; a longer one is cut.
inline constexpr std::size_t kRootLimit = 511;

/// The existing session roots, in order of preference: QV_SESSIONS_DIR (probed
/// whole, stored cut to kRootLimit bytes), then "<app data base>/velunora/sessions",
/// then "<profile base>/.velunora/sessions" (bases as platform.h describes them).
/// A candidate is kept only when it is a directory; nothing is deduplicated.
/// Looks at the file system afresh on every call.
std::vector<std::string> collect_default_roots(const Places& places);

}  // namespace slots
