// The models call: a llama.cpp router's model list, reduced to what the page
// shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "llama/model_list.h"
#include "text/output.h"

namespace slots {

/// Answers action=models for the address that choose_address picks: the
/// model list of its /models, each model's id and state. The list also
/// carries each model's start arguments and file paths, which stay on the
/// server. Writes exactly one complete response.
void handle_models(const Context& ctx, text::Output& out);

/// Reads a /models body (more than one byte, fetched from `endpoint`) into
/// `models`, or answers the 502: not JSON, the server's own error message, or
/// no model list. False when it answered.
bool model_list_or_reply(std::string_view data, const std::string& endpoint,
                         std::vector<ModelEntry>* models, text::Output& out);

}  // namespace slots
