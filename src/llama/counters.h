// The request counters of a llama.cpp server's /metrics (servers started
// with --metrics): what the page shows as the queue, and what tells an idle
// server from a working one without asking its /slots. For a server that
// drafts (speculative decoding), its draft counters too.
#pragma once

#include <optional>
#include <string_view>

#include "text/json_writer.h"

namespace slots {

/// The counters, each when the text had it with a finite value.
struct RequestCounters {
  std::optional<double> processing;  ///< llamacpp:requests_processing
  std::optional<double> deferred;    ///< llamacpp:requests_deferred (waiting for a slot)
  /// The draft counters, read only when the server drafts: its drafted
  /// tokens are more than 0. Every server reports them, one that does not
  /// draft as 0 (as does one that drafts before its first draft), so a 0
  /// tells nothing and is left out.
  std::optional<double> draft_tokens;    ///< llamacpp:spec_decode_num_draft_tokens_total
  std::optional<double> draft_accepted;  ///< llamacpp:spec_decode_num_accepted_tokens_total
  std::optional<double> drafts;          ///< llamacpp:spec_decode_num_drafts_total (steps)

  /// Neither working on a request nor holding one back: every slot is idle.
  bool idle() const { return processing == 0.0 && deferred == 0.0; }
  bool any() const { return processing.has_value() || deferred.has_value() || drafting(); }
  /// The server has drafted tokens (draft_tokens was read).
  bool drafting() const { return draft_tokens.has_value(); }
};

/// Reads the counters of a /metrics body (text::find_metric); the draft
/// counters only when the drafted tokens are a number more than 0.
RequestCounters read_counters(std::string_view metrics);

/// Writes {"requests_processing":N,"requests_deferred":N}, each member only
/// when read ({} when neither was), and for a server that drafts
/// "draft_tokens", "draft_accepted_tokens" and "drafts" after them, each
/// when read.
void write_counters(text::JsonWriter& json, const RequestCounters& counters);

}  // namespace slots
