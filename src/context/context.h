// What every call is given: the request, the host's configuration and the
// way to reach servers. Read once at the start of a run (plugin_slots/prepare.h).
#pragma once

#include "context/config.h"
#include "context/fetcher.h"
#include "context/request.h"

namespace slots {

/// The context of one call.
struct Context {
  const Request& request;
  const Config& config;
  Fetcher& fetcher;
};

}  // namespace slots
