#include "context/config.h"

namespace slots {

Places read_places(const platform::Environment& env) {
  const auto value = [&env](const char* name) {
    const char* v = env.get(name);
    return std::string(v != nullptr ? v : "");
  };
  Places places;
  places.sessions_dir = value("QV_SESSIONS_DIR");
  places.localappdata = value("LOCALAPPDATA");
  places.xdg_data_home = value("XDG_DATA_HOME");
  places.home = value("HOME");
  places.userprofile = value("USERPROFILE");
  places.tmux_bin = value("VELUNORA_TMUX_BIN");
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
