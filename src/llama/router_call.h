// The router call: one poll of a llama.cpp router in one run of the client.
#pragma once

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Answers action=router for the address that choose_address picks: the
/// router's /models as the models call gives it, then
/// ,"groups":[...] with, for each model named in `models` (ids
/// percent-encoded, each ended by a comma, at most 64), its slots
/// {"id":..,"url":..,"slots":[..]} or the error the slots call would answer
/// {"id":..,"url":..,"error":".."}, and for each model named in `quiet` (the
/// same way) its request counters {"id":..,"url":..,"metrics":{..}} or why
/// there are none. Everything is fetched in one run; the model list decides
/// the answer's failure. Writes exactly one complete response.
void handle_router(const Context& ctx, text::Output& out);

}  // namespace slots
