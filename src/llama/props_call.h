// The props call: what a llama.cpp server tells about itself on /props.
#pragma once

#include <string>
#include <string_view>

#include "context/context.h"
#include "llama/props_fields.h"
#include "text/output.h"

namespace slots {

/// Answers action=props for the address that choose_address picks: the
/// fields of PropsFields that /props gives (is_sleeping, total_slots,
/// model_alias, build_info, endpoint_metrics, role), and with `metrics=1`
/// the request counters of /metrics, fetched in the same run. A /props that
/// is no JSON, or an error object (the server's own message), is a 502.
/// Writes exactly one complete response.
void handle_props(const Context& ctx, text::Output& out);

/// The rule of a /props answer (more than one byte), the props call's and a
/// router model's: true with `*props` its fields; false with `*error` the
/// server's own error message, or not_json("/props") when it is no JSON.
bool props_or_error(std::string_view body, PropsFields* props, std::string* error);

}  // namespace slots
