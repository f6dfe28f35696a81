/*
 * Builds the host's configuration from the environment, each field from one variable, except the
 * places, which read_places gathers.
 */
#include "plugin_slots/prepare.h"

#include <string_view>

#include "fleet/servers.h"

namespace slots {

Config read_config(const platform::Environment& env) {
  Config config;
  config.password = variable(env, "BOT_PASSWORD");
  config.servers = parse_servers(variable(env, "QV_LLAMA_SERVERS"));
  // The comparison is exact, so any other value, unset included, leaves addresses unrestricted.
  config.only_configured_addresses = variable(env, "QV_LLAMA_ADDRESSES") == "configured";
  config.api_keys = variable(env, "QV_LLAMA_API_KEYS");
  config.places = read_places(env);
  return config;
}

}  // namespace slots
