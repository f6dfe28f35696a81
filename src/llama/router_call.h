// The router call: one poll of a llama.cpp router in one run of the client.
#pragma once

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Answers action=router for the address that choose_address picks: the
/// router's /models as the models call gives it, then
/// ,"groups":[...] with, for each model named in `models` (ids
/// percent-encoded, each ended by a comma), its slots
/// {"id":..,"url":..,"slots":[..]} or the error the slots call would answer
/// {"id":..,"url":..,"error":".."}, and for each model named in `quiet` (the
/// same way) its request counters {"id":..,"url":..,"metrics":{..}} or why
/// there are none. The three lists name at most kSourceModels models in
/// all: more is the 400 "more than 64 models asked of one server", and
/// nothing is fetched. Everything is fetched in one run, at once (each
/// transfer within 4 s); the model list decides the answer's failure.
/// Writes exactly one complete response.
void handle_router(const Context& ctx, text::Output& out);

}  // namespace slots
