/*
 * Reads the host's variables into one Config. read_config gathers the password, the server list,
 * the address restriction, the API keys and the places. Each goes through variable, which turns an
 * unset variable into an empty string. parse_servers walks the named words of QV_LLAMA_SERVERS and
 * keeps an entry only when its name passes valid_name and its URL passes the same checks as a
 * typed address. It skips repeated names through find_server and stops once kMaxServers entries
 * are kept.
 */
#include "context/config.h"

#include "context/request.h"
#include "text/ascii.h"
#include "text/named_words.h"
#include "text/server_address.h"

namespace slots {

namespace {

// Any byte other than a letter, a digit, '.', '_' or '-' rejects the whole name, so "b/c" and "é"
// are skipped.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxServerName) return false;
  for (const char c : name) {
    const bool ok = text::is_alnum(c) || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string variable(const platform::Environment& env, const char* name) {
  const char* value = env.get(name);
  // Unset and set-empty both give "", so no rule can tell them apart.
  return value != nullptr ? value : "";
}

Config read_config(const platform::Environment& env) {
  Config config;
  config.password = variable(env, "BOT_PASSWORD");
  config.servers = parse_servers(variable(env, "QV_LLAMA_SERVERS"));
  config.only_configured_addresses = variable(env, "QV_LLAMA_ADDRESSES") == "configured";
  config.api_keys = variable(env, "QV_LLAMA_API_KEYS");
  config.places = read_places(env);
  return config;
}

std::vector<ConfiguredServer> parse_servers(std::string_view value) {
  std::vector<ConfiguredServer> servers;
  for (const text::NamedWord& word : text::named_words(value)) {
    // This is checked before anything else, so once 64 entries are kept the remaining words are
    // never examined. From s0 to s69, only s0 to s63 survive.
    if (servers.size() == kMaxServers) break;
    // A longer address would reach the server cut, as a typed one would.
    if (!valid_name(word.name) || word.value.size() > kUrlLimit ||
        !text::valid_server_url(word.value)) {
      continue;
    }
    if (find_server(servers, word.name) != nullptr) continue;
    servers.push_back({std::string(word.name), std::string(word.value)});
  }
  return servers;
}

Places read_places(const platform::Environment& env) {
  Places places;
  places.sessions_dir = variable(env, "QV_SESSIONS_DIR");
  places.localappdata = variable(env, "LOCALAPPDATA");
  places.xdg_data_home = variable(env, "XDG_DATA_HOME");
  places.home = variable(env, "HOME");
  places.userprofile = variable(env, "USERPROFILE");
  places.tmux_bin = variable(env, "VELUNORA_TMUX_BIN");
  return places;
}

const ConfiguredServer* find_server(const std::vector<ConfiguredServer>& servers,
                                    std::string_view name) {
  for (const ConfiguredServer& server : servers) {
    // The pointer points into the vector and is only valid while the vector is unchanged.
    if (server.name == name) return &server;
  }
  return nullptr;
}

}  // namespace slots
