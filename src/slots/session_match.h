// The session identifier a slots request names, checked before it becomes
// part of a path.
#pragma once

#include <string_view>

namespace slots {

/// True when `id` is a safe session identifier: 1 to 160 characters, each an
/// ASCII letter or digit or one of "-.:_", and no ".." anywhere.
bool safe_id(std::string_view id);

}  // namespace slots
