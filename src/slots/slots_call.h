// The slots call: the slots of a llama.cpp server, or of a session.
#pragma once

#include <string_view>

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Answers action=slots (and format=json): the address that choose_address
/// picks has its /slots fetched, the array wrapped as
/// {"ok":true,"source":"query","url":..,"updated_epoch":..,"slots":[..]} and
/// an object (a server's error report) passed through; with `metrics=1` the
/// server's /metrics is read in the same run and a wrapped answer ends in
/// ,"metrics":{"requests_processing":N,"requests_deferred":N} (each when
/// read; nothing when /metrics fails or holds neither). Without `url` and
/// `server`, a safe `id` relays that session's slots.json; otherwise the 400
/// that asks for a choice. Writes exactly one complete response.
void handle_slots(const Context& ctx, text::Output& out);

}  // namespace slots
