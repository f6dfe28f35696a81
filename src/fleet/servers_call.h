// The servers call: the names the host configured, for a page or a scraper
// that asks by name (server=NAME) instead of typing addresses.
#pragma once

#include "context/context.h"
#include "text/json_writer.h"
#include "text/output.h"

namespace slots {

/// Answers action=servers: {"ok":true,"servers":[{"name":..,"url":..},..]},
/// the configured servers in their order, each address normalised as the
/// slots call normalises it, and "addresses":"configured" last when only
/// their origins may be fetched. Writes exactly one complete response.
void handle_servers(const Context& ctx, text::Output& out);

/// The servers call's members for another answer that is being written:
/// "servers":[...] when servers are configured, then
/// "addresses":"configured" when only their addresses may be fetched;
/// nothing when neither applies. The sessions call carries them, so the page
/// learns of the servers without a call of its own.
void write_fleet_members(const Context& ctx, text::JsonWriter& json);

}  // namespace slots
