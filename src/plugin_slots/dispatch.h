// One run of the program: the metadata line, the access check, and the
// routing table, which says for each call what it needs.
#pragma once

#include <string_view>

#include "context/context.h"
#include "platform/platform.h"
#include "slots_version.h"
#include "text/output.h"

namespace slots {

/// The metadata line printed for "--meta" or QV_PLUGIN_META.
inline constexpr std::string_view kMetaLine =
    "{\"name\":\"slots\",\"desc\":\"llama.cpp slots\",\"kind\":\"ui\",\"version\":\"" SLOTS_VERSION
    "\"}\n";

/// Answers one request: the metadata line when the first argument is exactly
/// "--meta" or QV_PLUGIN_META is set (no access check); otherwise as answer()
/// does, with the request read from the arguments and `env`, and curl to
/// reach servers. The page reads nothing of the host's configuration but
/// the password, and makes nothing to reach servers; a call reads the whole
/// configuration and curl's environment. Returns the exit status, always 0.
int run_request(int argc, const char* const* argv, const platform::Environment& env,
                text::Output& out);

/// Answers the request of `ctx`: the access check, then the call that the
/// routing table picks by `action` and `format`, run with what its row says
/// it needs checked first (run_call); a request that names no call gets the
/// page.
void answer(const Context& ctx, text::Output& out);

}  // namespace slots
