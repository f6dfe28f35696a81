// The sessions call: the sessions of this machine the page can pick from.
#pragma once

#include "context/context.h"
#include "text/json_writer.h"
#include "text/output.h"

namespace slots {

/// Members a higher layer adds to the sessions answer after its list.
using MoreMembers = void (*)(const Context& ctx, text::JsonWriter& json);

/// Writes {"ok":true,"sessions":[{"name":..,"sid":..,"has_slots":..},..]}
/// (list_sessions), with `more` (when not null) writing further members
/// after the list. Never fails: every problem only shortens the list.
void handle_sessions(const Context& ctx, text::Output& out, MoreMembers more = nullptr);

}  // namespace slots
