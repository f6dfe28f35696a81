#include "llama/answer.h"

#include <ctime>

#include "llama/server_url.h"
#include "text/json_reader.h"

namespace slots {

std::string unable_to_fetch(std::string_view path) {
  std::string text = "unable to fetch ";
  text.append(path).append(" from llama.cpp server");
  return text;
}

std::string not_json(std::string_view path) {
  std::string text = "unexpected non-JSON response from ";
  text.append(path);
  return text;
}

void reply_bad_gateway(text::Output& out, std::string_view message, std::string_view endpoint) {
  text::reply_json_err(out, kBadGateway, message, endpoint);
}

bool answer_or_error(const Fetched& fetched, std::string_view path, std::string* error) {
  if (fetched.answered() && fetched.body.size() > 1) return true;
  if (!fetched.failure.empty()) {
    *error = fetched.failure;
  } else if (fetched.outcome == Outcome::kNotStarted) {
    *error = "failed to invoke curl";
  } else {
    *error = unable_to_fetch(path);
  }
  return false;
}

bool answer_or_reply(const Fetched& fetched, std::string_view path, std::string_view endpoint,
                     text::Output& out) {
  std::string error;
  if (answer_or_error(fetched, path, &error)) return true;
  reply_bad_gateway(out, error, endpoint);
  return false;
}

bool fetch_with_counters(const Context& ctx, const std::string& endpoint, std::string_view path,
                         std::string_view url, bool with_counters, text::Output& out,
                         std::string* body, RequestCounters* counters) {
  *counters = RequestCounters();
  Fetched fetched;
  if (!with_counters) {
    fetched = ctx.fetcher.fetch(endpoint);
  } else {
    // Both in one run: one process a poll, and counters of the same moment.
    std::vector<Fetched> both = ctx.fetcher.fetch_all({endpoint, metrics_endpoint(url)});
    if (both[1].answered_200()) *counters = read_counters(both[1].body);
    fetched = std::move(both[0]);
  }
  if (!answer_or_reply(fetched, path, endpoint, out)) return false;
  *body = std::move(fetched.body);
  return true;
}

SlotsAnswer read_slots_answer(std::string_view body, std::string_view* array) {
  if (body[0] == '{') return SlotsAnswer::kObject;
  // The array is taken as a string: an embedded NUL byte ends it.
  *array = body.substr(0, body.find('\0'));
  return body[0] == '[' && text::is_json_array(*array) ? SlotsAnswer::kArray
                                                       : SlotsAnswer::kNotJson;
}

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

}  // namespace slots
