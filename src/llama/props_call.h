// The props call: what a llama.cpp server tells about itself on /props.
#pragma once

#include "context/context.h"
#include "text/output.h"

namespace slots {

/// Answers action=props for the address that choose_address picks: the
/// fields of PropsFields that /props gives (is_sleeping, total_slots,
/// model_alias, build_info, endpoint_metrics, role), and with `metrics=1`
/// the request counters of /metrics, fetched in the same run. A /props that
/// is no JSON, or an error object (the server's own message), is a 502.
/// Writes exactly one complete response.
void handle_props(const Context& ctx, text::Output& out);

}  // namespace slots
