// What a metrics scrape reads of one configured server, without waking it:
// /props and /metrics first, /slots only when the server is awake and not
// known to be idle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "slots/slot_numbers.h"

namespace slots {

/// The slots of one server, or of one model of a router.
struct SlotGroup {
  std::string model;               ///< empty outside a router
  std::optional<bool> sleeping;    ///< what /props said, when it said it
  std::vector<SlotNumbers> slots;  ///< empty when asleep or unread
  std::optional<double> deferred;  ///< requests waiting for a slot, from /metrics
  /// Slots known idle without reading /slots (its /metrics showed no
  /// request): each is written as not processing, with no counts.
  std::size_t idle_slots = 0;
};

/// One source of a scrape: a configured server or a session.
struct SourceResult {
  std::string name;
  const char* kind = "server";
  bool up = false;  ///< it answered with slots (or showed them all idle)
  std::vector<SlotGroup> groups;
};

/// Reads the slots of `json` into `slots` (read_slot_numbers), each slot id
/// once (the first): a scraper rejects an answer that repeats a series.
bool read_unique_slots(std::string_view json, std::vector<SlotNumbers>* slots);

/// Scrapes one configured server within 4 seconds in all, however many runs
/// of the client it takes. /props with /metrics in one run; a server whose
/// /props names no build is not a llama.cpp server and is asked for /slots;
/// an asleep server is not asked for /slots (it would wake), nor is an awake
/// one whose /metrics shows no request running or waiting (every /slots
/// restarts the server's idle timer; its slots are all idle). A router (its
/// /props says role "router") has its /models read, and each loaded model
/// (at most 64) is scraped the same way through the router.
SourceResult scrape_server(const Context& ctx, const ConfiguredServer& server);

}  // namespace slots
