// The host's configuration: everything the program reads from the host's
// variables besides the request, read once at the start of a run.
#pragma once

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

/// The value of the variable `name` in `env`; empty when it is unset.
std::string variable(const platform::Environment& env, const char* name);

/// Places from `env`.
Places read_places(const platform::Environment& env);

/// The configured server called `name`, or null.
const ConfiguredServer* find_server(const std::vector<ConfiguredServer>& servers,
                                    std::string_view name);

}  // namespace slots
