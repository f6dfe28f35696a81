// The session a slots request names: its identifier checked, and the listed
// session it picks.
#pragma once

#include <string_view>
#include <vector>

#include "sessions/session_record.h"

namespace slots {

/// True when `id` is a safe session identifier: 1 to 160 characters, each an
/// ASCII letter or digit or one of "-.:_", and no ".." anywhere.
bool safe_id(std::string_view id);

/// The first record, in table order, whose name equals `id` byte for byte;
/// failing that, the first whose name contains `id`. Records without a session
/// directory never match. Null when none does.
const SessionRecord* match_listed_session(const std::vector<SessionRecord>& table,
                                          std::string_view id);

}  // namespace slots
