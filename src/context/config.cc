#include "context/config.h"

namespace slots {

std::string variable(const platform::Environment& env, const char* name) {
  const char* value = env.get(name);
  return value != nullptr ? value : "";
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
    if (server.name == name) return &server;
  }
  return nullptr;
}

}  // namespace slots
