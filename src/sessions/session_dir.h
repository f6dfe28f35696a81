// A session directory: the one a listed session has inside its working tree,
// and the path of the slots.json in it.
#pragma once

#include <string>
#include <string_view>

#include "sessions/session_record.h"

namespace slots {

/// Fills `session_dir`, `sid` and `has_slots` of `record` from its `worktree`.
///
/// The candidates are the subdirectories of "<worktree>/.velunora/sessions"
/// (worktree cut to 767 characters) whose names do not begin with '.'. A
/// candidate's stamp is the modification time of its slots.json, or of its
/// meta.json when slots.json cannot be queried (whatever their type); one with
/// neither is passed over. The candidate with the greatest stamp wins; on equal
/// stamps the later one in listing order; a stamp before 1970 never wins. Its
/// name (cut to 159 characters) becomes `sid`. Leaves the three fields empty
/// and false when the working tree is empty or nothing qualifies.
void find_session_dir(SessionRecord* record);

/// The path of the slots.json in `session_dir` (a path, or a folder's name
/// inside a folder held open): the directory, the separator, "slots.json".
/// Every path of a session's slots.json is made here.
std::string slots_json_path(std::string_view session_dir);

}  // namespace slots
