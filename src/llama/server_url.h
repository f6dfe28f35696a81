// Normalisation of an accepted llama.cpp server address (one that passed
// text::valid_server_url), and the endpoints of the server that the calls
// fetch.
#pragma once

#include <string>
#include <string_view>

namespace slots {

/// The server's slots endpoint for an accepted address. The part before the
/// first "?" or "#" has its trailing slashes removed; ending in "/slots" it is
/// kept, otherwise one trailing "/v1" is dropped and "/slots" appended; the
/// rest (query, fragment) follows unchanged.
std::string normalise_server_url(std::string_view url);

/// What the slots call fetches for an accepted address: the normalised URL,
/// with "autoload=false" added to its query when the query names a `model`
/// (a router's model) and sets no `autoload` itself, so that asking for a
/// model's slots never makes a router load it.
std::string slots_endpoint(std::string_view url);

/// What the models call fetches for an accepted address: the part before the
/// first "?" or "#" with trailing slashes, then one "/slots", then one "/v1"
/// removed, "/models" appended, and the rest following unchanged.
std::string models_endpoint(std::string_view url);

/// What the props call fetches for an accepted address: the models endpoint's
/// path with "/props" in place of "/models", and "autoload=false" added as
/// slots_endpoint adds it (a router asked for a model's facts never loads it).
std::string props_endpoint(std::string_view url);

/// The same with "/metrics": a server's Prometheus counters, read beside
/// /props when asked.
std::string metrics_endpoint(std::string_view url);

}  // namespace slots
