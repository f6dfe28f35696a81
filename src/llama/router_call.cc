// A poll of a router with K loaded models starts one program and one curl
// instead of K + 1 of each. The page names the models it last saw loaded and
// busy of late for their /slots, and the idle ones as quiet for their
// /metrics (which, unlike /slots, lets a model fall asleep).
#include "llama/router_call.h"

#include <string>
#include <string_view>
#include <vector>

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/curl_fetcher.h"
#include "llama/model_address.h"
#include "llama/models_call.h"
#include "llama/props_fields.h"
#include "llama/server_url.h"
#include "text/ascii.h"
#include "text/json_reader.h"
#include "text/query.h"

namespace slots {

namespace {

// Each transfer's time: the router and its models answer at once, so the
// call takes about this long whatever they do.
constexpr std::chrono::milliseconds kTransferLimit(4000);

// A model id as the request names it, percent-encoded, decoded into `id`:
// false when it holds anything but unreserved characters and %XX escapes
// (so it adds nothing else to the query it goes into) or decodes to nothing.
bool decode_id(std::string_view encoded, std::string* id) {
  id->clear();
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (text::is_unreserved(encoded[i])) {
      *id += encoded[i];
    } else if (const int byte = text::percent_byte(encoded, i); byte >= 0) {
      *id += static_cast<char>(byte);
      i += 2;
    } else {
      return false;
    }
  }
  return !id->empty();
}

// A model the request names: its id, and the id as it goes into a query.
struct Named {
  std::string id;
  std::string encoded;
};

// The models of `list`: percent-encoded ids, each ended by a comma, so that a
// list cut short (the request's values have a limit) loses its last id
// rather than naming another model. Pieces that do not decode are skipped.
std::vector<Named> named_models(std::string_view list) {
  std::vector<Named> named;
  std::size_t end = 0;
  while ((end = list.find(',')) != std::string_view::npos) {
    Named n;
    n.encoded = std::string(list.substr(0, end));
    if (decode_id(n.encoded, &n.id)) named.push_back(std::move(n));
    list.remove_prefix(end + 1);
  }
  return named;
}

// A quiet model's counters, or why there are none (a server's error object
// as its message).
void write_counters_group(text::JsonWriter& json, const Transfer& transfer) {
  constexpr std::string_view kUnable = "unable to fetch /metrics from llama.cpp server";
  if (transfer.ok && transfer.http_code == 200) {
    json.key("metrics");
    write_counters(json, read_counters(transfer.body));
    return;
  }
  std::string message = transfer.failure;
  if (message.empty() &&
      (!transfer.ok || !read_error_message(trim_trailing_space(transfer.body), &message))) {
    message = kUnable;
  }
  json.key("error").string(message);
}

// A model's facts from its /props, as the props call gives them, or the
// error the props call would answer.
void write_props_group(text::JsonWriter& json, const Transfer& transfer) {
  const std::string_view body = trim_trailing_space(transfer.body);
  PropsFields props;
  std::string message;
  if (!transfer.failure.empty()) {
    message = transfer.failure;
  } else if (!transfer.ok || body.size() <= 1) {
    message = "unable to fetch /props from llama.cpp server";
  } else if (!read_props(body, &props)) {
    message = "unexpected non-JSON response from /props";
  } else if (!read_error_message(body, &message)) {
    json.key("props");
    write_props(json, props);
    return;
  }
  json.key("error").string(message);
}

// A named model's slots as the server sent them, or the error the slots call
// would have answered (a server's error object as its message).
void write_slots_group(text::JsonWriter& json, const Transfer& transfer) {
  const std::string_view body = trim_trailing_space(transfer.body);
  std::string message;
  if (!transfer.failure.empty()) {
    message = transfer.failure;
  } else if (!transfer.ok || body.size() <= 1) {
    message = "unable to fetch /slots from llama.cpp server";
  } else if (body[0] == '[' && text::is_json_array(body)) {
    json.key("slots").literal(body);
    return;
  } else if (body[0] != '{' || !read_error_message(body, &message)) {
    message = "unexpected non-JSON response from /slots";
  }
  json.key("error").string(message);
}

}  // namespace

void handle_router(const Context& ctx, text::Output& out) {
  // A router named by the host, or a typed address the host lets through.
  const std::string& url = ctx.server;
  const std::string endpoint = models_endpoint(url);
  const std::vector<Named> named = named_models(ctx.request.param("models"));
  const std::vector<Named> quiet = named_models(ctx.request.param("quiet"));
  const std::vector<Named> looked = named_models(ctx.request.param("props"));
  // Refused rather than cut: a list cut short would show models as gone.
  if (named.size() + quiet.size() + looked.size() > kSourceModels) {
    text::reply_json_err(
        out, "400 Bad Request",
        "more than " + std::to_string(kSourceModels) + " models asked of one server", endpoint);
    return;
  }
  std::vector<std::string> endpoints = {endpoint};
  for (const Named& n : named) endpoints.push_back(slots_endpoint(model_address(url, n.encoded)));
  for (const Named& n : quiet) {
    endpoints.push_back(metrics_endpoint(model_address(url, n.encoded)));
  }
  for (const Named& n : looked) endpoints.push_back(props_endpoint(model_address(url, n.encoded)));
  // All at once, like the overview: a router that does not answer holds the
  // call for one transfer's time, not one for each endpoint.
  const FetchedAll fetched = ctx.fetcher.fetch_parallel(endpoints, kTransferLimit);
  std::string data;
  if (!first_or_reply(fetched, endpoints, "unable to fetch /models from llama.cpp server", out,
                      &data)) {
    return;
  }
  std::vector<ModelEntry> models;
  if (!model_list_or_reply(data, endpoint, &models, out)) return;
  text::JsonWriter json(out);
  begin_answer(out, json, endpoint);
  json.key("models");
  write_models(json, models);
  json.key("groups").begin_array();
  std::size_t k = 1;
  const auto group = [&](const Named& n, void (*write)(text::JsonWriter&, const Transfer&)) {
    json.begin_object().key("id").string(n.id).key("url").string(endpoints[k]);
    write(json, fetched.transfers[k++]);
    json.end_object();
  };
  for (const Named& n : named) group(n, write_slots_group);
  for (const Named& n : quiet) group(n, write_counters_group);
  for (const Named& n : looked) group(n, write_props_group);
  json.end_array();
  end_answer(out, json);
}

}  // namespace slots
