#include "plugin_slots/prepare.h"

#include <string_view>

#include "fleet/servers.h"

namespace slots {

Config read_config(const platform::Environment& env) {
  Config config;
  const auto value = [&env](const char* name) {
    const char* v = env.get(name);
    return std::string(v != nullptr ? v : "");
  };
  config.password = value("BOT_PASSWORD");
  config.servers = parse_servers(value("QV_LLAMA_SERVERS"));
  config.only_configured_addresses = value("QV_LLAMA_ADDRESSES") == "configured";
  config.api_keys = value("QV_LLAMA_API_KEYS");
  config.places = read_places(env);
  return config;
}

}  // namespace slots
