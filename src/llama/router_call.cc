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
#include "llama/model_address.h"
#include "llama/models_call.h"
#include "llama/props_call.h"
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
void write_counters_group(text::JsonWriter& json, const Fetched& fetched) {
  if (fetched.answered_200()) {
    json.key("metrics");
    write_counters(json, read_counters(fetched.body));
    return;
  }
  std::string message;
  if (answer_or_error(fetched, "/metrics", &message) &&
      !read_error_message(fetched.body, &message)) {
    message = unable_to_fetch("/metrics");
  }
  json.key("error").string(message);
}

// A model's facts from its /props, or the error the props call would answer.
void write_props_group(text::JsonWriter& json, const Fetched& fetched) {
  PropsFields props;
  std::string message;
  if (answer_or_error(fetched, "/props", &message) &&
      props_or_error(fetched.body, &props, &message)) {
    json.key("props");
    write_props(json, props);
    return;
  }
  json.key("error").string(message);
}

// A named model's slots as the slots call takes them, or the error it would
// answer (a server's object as its error message).
void write_slots_group(text::JsonWriter& json, const Fetched& fetched) {
  std::string message;
  std::string_view array;
  if (answer_or_error(fetched, "/slots", &message)) {
    switch (read_slots_answer(fetched.body, &array)) {
      case SlotsAnswer::kArray:
        json.key("slots").literal(array);
        return;
      case SlotsAnswer::kObject:
        if (read_error_message(fetched.body, &message)) break;
        message = not_json("/slots");
        break;
      case SlotsAnswer::kNotJson:
        message = not_json("/slots");
        break;
    }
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
  const std::vector<Fetched> fetched = ctx.fetcher.fetch_parallel(endpoints, kTransferLimit);
  if (!answer_or_reply(fetched[0], "/models", endpoint, out)) return;
  std::vector<ModelEntry> models;
  if (!model_list_or_reply(fetched[0].body, endpoint, &models, out)) return;
  text::JsonWriter json(out);
  begin_answer(out, json, endpoint);
  json.key("models");
  write_models(json, models);
  json.key("groups").begin_array();
  std::size_t k = 1;
  const auto group = [&](const Named& n, void (*write)(text::JsonWriter&, const Fetched&)) {
    json.begin_object().key("id").string(n.id).key("url").string(endpoints[k]);
    write(json, fetched[k++]);
    json.end_object();
  };
  for (const Named& n : named) group(n, write_slots_group);
  for (const Named& n : quiet) group(n, write_counters_group);
  for (const Named& n : looked) group(n, write_props_group);
  json.end_array();
  end_answer(out, json);
}

}  // namespace slots
