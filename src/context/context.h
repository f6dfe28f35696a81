// What every call is given: the request, the host's configuration, the way to
// reach servers, and what its route says it needs, checked before it starts.
#pragma once

#include <string>

#include "context/config.h"
#include "context/fetcher.h"
#include "context/request.h"

namespace slots {

/// What a call needs besides the request. Whatever runs a call (the routing
/// table, the overview for each of its sources) provides it and checks it
/// once, before the call starts; the call itself checks none of it.
enum class Needs {
  /// The host's configuration and the fetcher.
  kHost,
  /// Those, and the llama.cpp server the request names (`url` or `server`),
  /// checked: Context::server is its address. A request that names none, or
  /// one that fails the check, is answered without the call.
  kServer,
  /// The same, except that a request naming no server runs the call with
  /// Context::server empty: the call is then about a session.
  kServerOrSession,
};

/// The context of one call.
struct Context {
  const Request& request;
  const Config& config;
  Fetcher& fetcher;
  /// The address of the server the call is about, as the check of
  /// Needs::kServer and kServerOrSession accepted it: a typed `url` as
  /// received, or a configured server's address as configured. Empty when
  /// the call needs no server or the request names none.
  std::string server = {};
};

}  // namespace slots
