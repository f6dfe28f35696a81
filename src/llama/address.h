// Which llama.cpp server a call is about: a typed address (`url`) or a
// server the host configured (`server`), and the host's allow-list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// The answer to an address that fails the scheme or character test.
inline constexpr std::string_view kInvalidUrl = "invalid url (must be http:// or https://)";
/// The answer to a typed address that the host does not let the program fetch.
inline constexpr std::string_view kAddressNotAllowed = "address not allowed";
/// The answer to a `server` name that the host did not configure.
inline constexpr std::string_view kUnknownServer = "unknown server";

/// True when `url` has the origin (address_origin: scheme, host curl connects
/// to, port) of one of the servers' addresses.
bool has_configured_origin(const std::vector<ConfiguredServer>& servers, std::string_view url);

/// What choose_address found.
enum class Chosen {
  kNone,      ///< neither `url` nor `server` given
  kAddress,   ///< an address to fetch
  kAnswered,  ///< a failure was answered
};

/// The address that a call about one llama.cpp server fetches. A non-empty
/// `url` wins: it must pass valid_server_url (else the 400 kInvalidUrl), and
/// under the host's allow-list have the origin of a configured server (else
/// the 403 kAddressNotAllowed); both failures carry the address as received.
/// Otherwise a non-empty `server` names a configured server, whose address is
/// taken as configured (else the 404 kUnknownServer, without a url member).
Chosen choose_address(const Context& ctx, std::string* address, text::Output& out);

/// A call: it answers the request of its context in one complete response.
using Call = void (*)(const Context& ctx, text::Output& out);

/// Runs `call` once `needs` is checked, the one place a call's server is
/// checked. Needs::kServer and kServerOrSession take the address that
/// choose_address picks into Context::server; its failures are answered
/// without the call, and so, for kServer, is a request that names no server
/// (the 400 "enter a llama.cpp URL"). Any other need runs the call as it is.
void run_call(Needs needs, Call call, Context ctx, text::Output& out);

}  // namespace slots
