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
  return counters;
}

void write_counters(text::JsonWriter& json, const RequestCounters& counters) {
  json.begin_object();
  if (counters.processing) json.key("requests_processing").number(*counters.processing);
  if (counters.deferred) json.key("requests_deferred").number(*counters.deferred);
  json.end_object();
}

}  // namespace slots
