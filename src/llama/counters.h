// The request counters of a llama.cpp server's /metrics (servers started
// with --metrics): what the page shows as the queue, and what tells an idle
// server from a working one without asking its /slots.
#pragma once

#include <optional>
#include <string_view>

#include "text/json_writer.h"

namespace slots {

/// The two counters, each when the text had it with a finite value.
struct RequestCounters {
  std::optional<double> processing;  ///< llamacpp:requests_processing
  std::optional<double> deferred;    ///< llamacpp:requests_deferred (waiting for a slot)

  /// Neither working on a request nor holding one back: every slot is idle.
  bool idle() const { return processing == 0.0 && deferred == 0.0; }
  bool any() const { return processing.has_value() || deferred.has_value(); }
};

/// Reads the counters of a /metrics body (text::find_metric).
RequestCounters read_counters(std::string_view metrics);

/// Writes {"requests_processing":N,"requests_deferred":N}, each member only
/// when read ({} when neither was).
void write_counters(text::JsonWriter& json, const RequestCounters& counters);

}  // namespace slots
