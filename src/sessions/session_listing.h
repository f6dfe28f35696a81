// The sessions of this machine, listed once for every call that shows them.
#pragma once

#include <string>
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

/// The sessions that the multiplexer tool lists, in its order, each with the
/// directory found for it (list_tmux_sessions). When the tool lists none:
/// the subdirectories of the first session root whose names do not begin
/// with '.', at most kMaxSessions, in listing order; each is its own name and
/// sid, its directory the root joined with the name cut to 200 characters,
/// and it has slots when that directory holds slots.json as a regular file.
/// Never fails: every problem only shortens the list.
std::vector<ListedSession> list_sessions(const Places& places);

}  // namespace slots
