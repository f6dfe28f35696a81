#include "llama/answer.h"

#include <ctime>

#include "llama/curl_fetcher.h"
#include "llama/server_url.h"

namespace slots {

void begin_answer(text::Output& out, text::JsonWriter& json, const std::string& endpoint) {
  out.raw(text::kJsonHeader);
  json.begin_object().key("ok").boolean(true).key("source").string("query");
  json.key("url").string(endpoint);
  // The time is read after the fetch has ended.
  json.key("updated_epoch").literal(std::to_string(static_cast<long long>(std::time(nullptr))));
}

void end_answer(text::Output& out, text::JsonWriter& json) {
  json.end_object();
  out.raw("\n");
}

bool fetch_or_reply(const Context& ctx, const std::string& endpoint, std::string_view unable,
                    text::Output& out, Fetched* fetched) {
  *fetched = ctx.fetcher.fetch(endpoint);
  const std::string_view failure = fetched->failure;
  if (!fetched->started) {
    text::reply_json_err(out, "502 Bad Gateway",
                         failure.empty() ? "failed to invoke curl" : failure, endpoint);
    return false;
  }
  if (!fetched->usable()) {
    text::reply_json_err(out, "502 Bad Gateway", failure.empty() ? unable : failure, endpoint);
    return false;
  }
  return true;
}

bool first_or_reply(const FetchedAll& fetched, const std::vector<std::string>& endpoints,
                    std::string_view unable, text::Output& out, std::string* first) {
  if (!fetched.started) {
    text::reply_json_err(out, "502 Bad Gateway",
                         fetched.failure.empty() ? "failed to invoke curl" : fetched.failure,
                         endpoints[0]);
    return false;
  }
  const Transfer& transfer = fetched.transfers[0];
  *first = trim_trailing_space(transfer.body);
  if (!transfer.ok || first->size() <= 1) {
    text::reply_json_err(out, "502 Bad Gateway",
                         transfer.failure.empty() ? unable : transfer.failure, endpoints[0]);
    return false;
  }
  return true;
}

bool fetch_all_or_reply(const Context& ctx, const std::vector<std::string>& endpoints,
                        std::string_view unable, text::Output& out, FetchedAll* fetched,
                        std::string* first) {
  *fetched = ctx.fetcher.fetch_all(endpoints);
  return first_or_reply(*fetched, endpoints, unable, out, first);
}

bool fetch_with_counters(const Context& ctx, const std::string& endpoint, std::string_view url,
                         bool with_counters, std::string_view unable, text::Output& out,
                         std::string* body, RequestCounters* counters) {
  *counters = RequestCounters();
  if (!with_counters) {
    Fetched fetched;
    if (!fetch_or_reply(ctx, endpoint, unable, out, &fetched)) return false;
    *body = std::move(fetched.body);
    return true;
  }
  // Both in one run: one process a poll, and counters of the same moment.
  FetchedAll fetched;
  if (!fetch_all_or_reply(ctx, {endpoint, metrics_endpoint(url)}, unable, out, &fetched, body)) {
    return false;
  }
  const Transfer& metrics = fetched.transfers[1];
  if (metrics.ok && metrics.http_code == 200) *counters = read_counters(metrics.body);
  return true;
}

}  // namespace slots
