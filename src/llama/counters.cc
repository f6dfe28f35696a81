#include "llama/counters.h"

#include "text/metrics_text.h"

namespace slots {

RequestCounters read_counters(std::string_view metrics) {
  RequestCounters counters;
  double value = 0;
  if (text::find_metric(metrics, "llamacpp:requests_processing", &value)) {
    counters.processing = value;
  }
  if (text::find_metric(metrics, "llamacpp:requests_deferred", &value)) counters.deferred = value;
  // Accepted tokens and steps are read only beside drafted tokens: without
  // a draft there is nothing to accept.
  if (!text::find_metric(metrics, "llamacpp:spec_decode_num_draft_tokens_total", &value) ||
      !(value > 0)) {
    return counters;
  }
  counters.draft_tokens = value;
  if (text::find_metric(metrics, "llamacpp:spec_decode_num_accepted_tokens_total", &value)) {
    counters.draft_accepted = value;
  }
  if (text::find_metric(metrics, "llamacpp:spec_decode_num_drafts_total", &value)) {
    counters.drafts = value;
  }
  return counters;
}

void write_counters(text::JsonWriter& json, const RequestCounters& counters) {
  json.begin_object();
  if (counters.processing) json.key("requests_processing").number(*counters.processing);
  if (counters.deferred) json.key("requests_deferred").number(*counters.deferred);
  if (counters.draft_tokens) json.key("draft_tokens").number(*counters.draft_tokens);
  if (counters.draft_accepted) json.key("draft_accepted_tokens").number(*counters.draft_accepted);
  if (counters.drafts) json.key("drafts").number(*counters.drafts);
  json.end_object();
}

}  // namespace slots
