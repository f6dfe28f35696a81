// The session branch of the slots call.
#pragma once

#include <string>
#include <string_view>

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Relays the slots.json of the session `id` (an identifier that passed
/// safe_id) unchanged, from the directory find_session gives. 404 when there
/// is no such session, or its file cannot be read or holds one byte or less.
void reply_session_slots(const Context& ctx, std::string_view id, text::Output& out);

/// The answer for the session directory `session_dir`: its slots.json
/// relayed unchanged, or the 404 when it cannot be read or holds one byte or
/// less.
void relay_slots_file(const std::string& session_dir, text::Output& out);

}  // namespace slots
