// The servers the host configures (QV_LLAMA_SERVERS): names the page and a
// scraper can ask for instead of typing addresses.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "context/config.h"

namespace slots {

/// Most entries read; later ones are ignored.
inline constexpr std::size_t kMaxServers = 64;
/// Longest name.
inline constexpr std::size_t kMaxServerName = 64;

/// The entries of `value`: "NAME=URL" separated by spaces, tabs, carriage
/// returns and line feeds, in the order given. An entry is skipped when its
/// name is empty, longer than kMaxServerName or has another character, or
/// when its URL is not one the `url` parameter accepts (valid_server_url, at
/// most kUrlLimit bytes). The first entry of a repeated name wins. At most
/// kMaxServers entries are kept.
std::vector<ConfiguredServer> parse_servers(std::string_view value);

}  // namespace slots
