// Finding and running the multiplexer tool.
#pragma once

#include <chrono>
#include <string>

#include "context/config.h"
#include "text/capture.h"

namespace slots {

/// The most bytes of the tool's path kept; a longer one is cut.
inline constexpr std::size_t kToolPathLimit = 511;

/// How long the tool may run before it is killed and its output dropped.
inline constexpr std::chrono::milliseconds kToolTimeLimit{10000};

/// Where the tool is: VELUNORA_TMUX_BIN when set and non-empty (not checked);
/// otherwise default_tool_path (cut to kToolPathLimit) when that exists;
/// otherwise the bare tmux_program(), looked up on the search path. Cut to
/// kToolPathLimit bytes.
/// Found on the first call of the process; every later call gives the same
/// answer, whatever `places` then say.
const std::string& tmux_path(const Places& places);

/// Runs "<path> --list --output-json" directly (no command interpreter) and
/// reads its standard output, at most text::kReadLimit bytes. Empty when the
/// tool cannot be started, prints nothing, or runs longer than `limit` (what it
/// printed then counts as nothing). The exit status is not looked at.
std::string run_tmux_listing(const std::string& path,
                             std::chrono::milliseconds limit = kToolTimeLimit);

}  // namespace slots
