// What a metrics scrape reads of the configured servers, without waking any:
// /props and /metrics first, /slots only when a server is awake and not
// known to be idle.
#pragma once

#include <chrono>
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
  /// Tokens drafted and accepted (speculative decoding), from /metrics,
  /// only when the server drafts (read_counters).
  std::optional<double> draft_tokens;
  std::optional<double> draft_accepted;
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

/// Scrapes every configured server, in their order, in runs of the client
/// that each fetch at once, giving each transfer kScrapeTransferLimit: first
/// every server's /props and /metrics; then each router's /models (its
/// /props says role "router"), and every loaded model's /props and /metrics
/// (at most kSourceModels models), through the router; last the /slots of
/// every server and model that needs it. Two runs at most without a router,
/// four with.
/// A server whose /props names no build is not a llama.cpp server and is
/// asked for /slots; an asleep server is not (it would wake), nor is an
/// awake one whose /metrics shows no request running or waiting (every
/// /slots restarts the server's idle timer; its slots are all idle).
std::vector<SourceResult> scrape_servers(const Context& ctx);

/// How long each transfer of a scrape's runs may take.
inline constexpr std::chrono::milliseconds kScrapeTransferLimit(1300);

}  // namespace slots
