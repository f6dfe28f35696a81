#include "fleet/servers_call.h"

#include "llama/server_url.h"

namespace slots {

namespace {

void write_servers(const std::vector<ConfiguredServer>& servers, text::JsonWriter& json) {
  json.key("servers").begin_array();
  for (const ConfiguredServer& server : servers) {
    json.begin_object().key("name").string(server.name);
    json.key("url").string(normalise_server_url(server.url)).end_object();
  }
  json.end_array();
}

// Tells the page that a typed address would be refused, so it can leave its
// address field out.
void write_addresses(const Context& ctx, text::JsonWriter& json) {
  if (ctx.config.only_configured_addresses) json.key("addresses").string("configured");
}

}  // namespace

void handle_servers(const Context& ctx, text::Output& out) {
  out.raw(text::kJsonHeader);
  text::JsonWriter json(out);
  json.begin_object().key("ok").boolean(true);
  write_servers(ctx.config.servers, json);
  write_addresses(ctx, json);
  json.end_object();
  out.raw("\n");
}

void write_fleet_members(const Context& ctx, text::JsonWriter& json) {
  if (!ctx.config.servers.empty()) write_servers(ctx.config.servers, json);
  write_addresses(ctx, json);
}

}  // namespace slots
