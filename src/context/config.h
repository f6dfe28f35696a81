// The host's configuration: everything the program reads from the host's
// variables besides the request, read and parsed here and nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace slots {

/// One llama.cpp server the host configures by name (QV_LLAMA_SERVERS).
struct ConfiguredServer {
  std::string name;  ///< 1 to 64 characters of A-Z a-z 0-9 . _ -
  std::string url;   ///< the address as configured (what `url=` would carry)
};

/// The variables that say where sessions live and where the multiplexer tool
/// is, each empty when unset or set empty (the two mean the same to every
/// rule that reads them).
struct Places {
  std::string sessions_dir;   ///< QV_SESSIONS_DIR
  std::string localappdata;   ///< LOCALAPPDATA
  std::string xdg_data_home;  ///< XDG_DATA_HOME
  std::string home;           ///< HOME
  std::string userprofile;    ///< USERPROFILE
  std::string tmux_bin;       ///< VELUNORA_TMUX_BIN
};

/// The host's configuration.
struct Config {
  /// BOT_PASSWORD; empty when no password guards the program.
  std::string password;
  /// The servers of QV_LLAMA_SERVERS that parse, in their order.
  std::vector<ConfiguredServer> servers;
  /// QV_LLAMA_ADDRESSES is exactly "configured": a typed address is fetched
  /// only when it has the origin of a configured server.
  bool only_configured_addresses = false;
  /// QV_LLAMA_API_KEYS as set; empty when unset.
  std::string api_keys;
  Places places;
};

/// Most entries of QV_LLAMA_SERVERS read; later ones are ignored.
inline constexpr std::size_t kMaxServers = 64;
/// Longest name of a configured server.
inline constexpr std::size_t kMaxServerName = 64;

/// The value of the variable `name` in `env`; empty when it is unset.
std::string variable(const platform::Environment& env, const char* name);

/// The host's configuration from `env`: BOT_PASSWORD, QV_LLAMA_SERVERS
/// (parse_servers), QV_LLAMA_ADDRESSES (only "configured" restricts),
/// QV_LLAMA_API_KEYS and the places (read_places).
Config read_config(const platform::Environment& env);

/// The entries of `value` (QV_LLAMA_SERVERS): "NAME=URL" separated by spaces,
/// tabs, carriage returns and line feeds, in the order given. An entry is
/// skipped when its name is empty, longer than kMaxServerName or has another
/// character than A-Z a-z 0-9 . _ -, or when its URL is not one the `url`
/// parameter accepts (text::valid_server_url, at most kUrlLimit bytes). The
/// first entry of a repeated name wins. At most kMaxServers entries are kept.
std::vector<ConfiguredServer> parse_servers(std::string_view value);

/// Places from `env`.
Places read_places(const platform::Environment& env);

/// The configured server called `name`, or null.
const ConfiguredServer* find_server(const std::vector<ConfiguredServer>& servers,
                                    std::string_view name);

}  // namespace slots
