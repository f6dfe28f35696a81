// The start of a run, in one place: the request and the host's configuration
// read from the command line and the environment, once.
#pragma once

#include "context/config.h"
#include "context/request.h"
#include "platform/platform.h"

namespace slots {

/// The host's configuration from `env`: BOT_PASSWORD, QV_LLAMA_SERVERS
/// (parse_servers), QV_LLAMA_ADDRESSES (only "configured" restricts),
/// QV_LLAMA_API_KEYS and the places of sessions and of the multiplexer tool.
Config read_config(const platform::Environment& env);

}  // namespace slots
