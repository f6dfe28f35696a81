// The sessions of this machine: the one listing for every call that shows
// them, and the one lookup of a session that a request names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/config.h"

namespace slots {

/// One listed session.
struct ListedSession {
  std::string name;
  std::string sid;
  std::string dir;  ///< its session directory; empty when none was found
  bool has_slots = false;
};

/// The sessions that the multiplexer tool lists (tmux_path, run and read by
/// run_tmux_listing and parse_tmux_listing), in its order, each with the
/// directory found for it (find_session_dir). When the tool lists none: the
/// subdirectories of the first session root whose names do not begin with
/// '.', at most kMaxSessions, in listing order; each is its own name and sid,
/// its directory the root joined with the name cut to 200 characters, and it
/// has slots when that directory holds slots.json as a regular file. Never
/// fails: every problem only shortens the list.
std::vector<ListedSession> list_sessions(const Places& places);

/// The session directory of the session `id` (an identifier that passed
/// safe_id): `id` as a folder of the first session root that has one
/// (collect_default_roots); when no root has, the directory of a session the
/// tool lists, the first whose name is `id` byte for byte, failing that the
/// first whose name contains it (sessions without a directory never match).
/// Empty when there is no such session. The tool runs only when no root
/// holds the folder, and its listing is never replaced by the first root's.
std::string find_session(const Places& places, std::string_view id);

}  // namespace slots
