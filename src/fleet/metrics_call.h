// The metrics call: every slot of every configured server and listed session
// in the Prometheus text exposition format, for a scraper.
#pragma once

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Answers action=metrics: every configured server (scrape_server; a router:
/// each loaded model) and every listed session with a slots.json, read all
/// at once, in the text exposition format 0.0.4: slots_up, slots_sleeping,
/// the slots_slot_* series of each slot and slots_requests_deferred, and
/// for each server (or router model) that drafts the counters
/// slots_draft_tokens_total and slots_draft_accepted_tokens_total (their
/// families only when one does). A
/// source that fails is `slots_up 0` and changes nothing else; a session
/// name listed twice is read once (a scraper rejects an answer that repeats
/// a series). Writes exactly one complete response.
void handle_metrics(const Context& ctx, text::Output& out);

}  // namespace slots
