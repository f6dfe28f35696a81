// Each source is answered by the one-source call it stands for, so the
// overview answers exactly what those calls answer. The calls are run twice,
// as the plan-then-answer rule of context/fetcher.h says: first against a
// fetcher that only notes what they ask for, then, once one run of the
// client has fetched all of it at once, against the answers.
#include "fleet/overview_call.h"

#include <ctime>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/model_address.h"
#include "llama/props_call.h"
#include "llama/router_call.h"
#include "sessions/session_listing.h"
#include "slots/session_slots.h"
#include "slots/slots_call.h"
#include "text/json_reader.h"
#include "text/json_writer.h"

namespace slots {

namespace {

using Mode = SourceMode;

constexpr Mode kModes[] = {
    {"props", "action=props", handle_props},    {"quiet", "action=props&metrics=1", handle_props},
    {"slots", "action=slots", handle_slots},    {"full", "action=slots&metrics=1", handle_slots},
    {"router", "action=router", handle_router},
};

const Mode& mode_of(std::string_view word) {
  for (const Mode& mode : kModes) {
    if (word == mode.word) return mode;
  }
  return kModes[0];
}

// One source of the answer.
struct Source {
  const char* kind = "server";
  std::string name;  // a server's or session's name, or the typed address
  const Mode* mode = nullptr;
  Request request;                     // the one-source call's request
  std::string dir;                     // a session's directory
  std::vector<std::string> endpoints;  // what its call fetches
  bool refused = false;                // over the call's endpoints: not fetched
};

// The plan: a fetcher that records what is asked and answers nothing
// (every fetch kFailed), so a call runs to its end without a server.
class Planner : public Fetcher {
 public:
  std::vector<std::string> asked;
  Fetched fetch(const std::string& endpoint) override {
    asked.push_back(endpoint);
    return {};
  }
  std::vector<Fetched> fetch_all(const std::vector<std::string>& endpoints) override {
    asked.insert(asked.end(), endpoints.begin(), endpoints.end());
    return std::vector<Fetched>(endpoints.size());
  }
  std::vector<Fetched> fetch_parallel(const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds) override {
    return fetch_all(endpoints);
  }
};

// The answers: a fetcher that answers from one run that fetched everything
// planned before; what was not planned is kFailed. Each answer is handed on,
// not copied, when no other source asks for it after.
class Replayer : public Fetcher {
 public:
  Replayer(const std::vector<std::string>& endpoints, const std::map<std::string, int>& asks,
           std::vector<Fetched> fetched)
      : fetched_(std::move(fetched)) {
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
      index_[endpoints[i]] = {i, asks.at(endpoints[i])};
    }
  }

  Outcome outcome(const std::string& endpoint) const {
    const auto it = index_.find(endpoint);
    return it != index_.end() ? fetched_[it->second.first].outcome : Outcome::kFailed;
  }

  Fetched fetch(const std::string& endpoint) override { return take(endpoint); }

  std::vector<Fetched> fetch_all(const std::vector<std::string>& endpoints) override {
    std::vector<Fetched> all;
    for (const std::string& endpoint : endpoints) all.push_back(take(endpoint));
    return all;
  }

  std::vector<Fetched> fetch_parallel(const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds) override {
    return fetch_all(endpoints);
  }

 private:
  // The answer of `endpoint`: its own on the last ask, a copy before.
  Fetched take(const std::string& endpoint) {
    const auto it = index_.find(endpoint);
    if (it == index_.end()) return {};
    Fetched& held = fetched_[it->second.first];
    return --it->second.second > 0 ? held : std::move(held);
  }

  std::vector<Fetched> fetched_;
  // Each endpoint's answer, and how many asks of it are still to come.
  std::map<std::string, std::pair<std::size_t, int>> index_;
};

// Text joined from its parts (GCC 12 misreads `"literal" + std::string`).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

std::string encoded_param(std::string_view name, std::string_view value) {
  return value.empty() ? std::string() : joined({"&", name, "=", percent_encode(value)});
}

// The request of the one-source call that answers a server or the address.
// `lists` names the request's parameters that hold a router's lists.
Request call_request(const Mode& mode, const std::string& address_param, const Request& overview,
                     const std::string (&lists)[3]) {
  Request request;
  request.query_string = joined({mode.query, address_param});
  if (mode.handler == handle_router) {
    request.query_string += encoded_param("models", overview.param(lists[0]));
    request.query_string += encoded_param("quiet", overview.param(lists[1]));
    request.query_string += encoded_param("props", overview.param(lists[2]));
  }
  return request;
}

std::vector<Source> sources_of(const Context& ctx) {
  std::vector<Source> sources;
  for (const ConfiguredServer& server : ctx.config.servers) {
    Source s;
    s.name = server.name;
    s.mode = &mode_of(ctx.request.param(joined({"s.", server.name})));
    const std::string lists[3] = {joined({"m.", server.name}), joined({"q.", server.name}),
                                  joined({"p.", server.name})};
    s.request = call_request(*s.mode, joined({"&server=", server.name}), ctx.request, lists);
    sources.push_back(std::move(s));
  }
  const std::string url = ctx.request.url();
  if (!url.empty()) {
    Source s;
    s.kind = "address";
    s.name = url;
    s.mode = &mode_of(ctx.request.param("mode"));
    const std::string lists[3] = {"models", "quiet", "props"};
    s.request = call_request(*s.mode, encoded_param("url", url), ctx.request, lists);
    sources.push_back(std::move(s));
  }
  for (ListedSession& session : list_sessions(ctx.config.places)) {
    if (!session.has_slots) continue;
    Source s;
    s.kind = "session";
    s.name = std::move(session.name);
    s.dir = std::move(session.dir);
    sources.push_back(std::move(s));
  }
  return sources;
}

// The body of a complete response written by a call, when it is JSON.
bool json_body(const std::string& response, std::string_view* body) {
  const std::size_t head = response.find("\r\n\r\n");
  if (head == std::string::npos) return false;
  std::string_view rest = std::string_view(response).substr(head + 4);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  text::JsonReader reader(rest);
  if (!reader.skip_value() || !reader.at_end()) return false;
  *body = rest;
  return true;
}

void write_source(const Context& ctx, Replayer& replay, const Source& source,
                  text::JsonWriter& json) {
  json.begin_object().key("kind").string(source.kind);
  json.key(source.kind == std::string_view("address") ? "url" : "name").string(source.name);
  std::string response;
  text::Output out(&response);
  if (source.refused) {
    json.key("mode").string(source.mode->word);
    text::reply_json_err(out, "400 Bad Request", kTooManyEndpoints);
  } else if (source.mode == nullptr) {
    relay_slots_file(source.dir, out);
  } else {
    json.key("mode").string(source.mode->word);
    if (!source.endpoints.empty()) {
      const Outcome outcome = replay.outcome(source.endpoints.front());
      if (outcome == Outcome::kDown) json.key("reach").string("down");
      if (outcome == Outcome::kHung) json.key("reach").string("hung");
    }
    run_call(Needs::kServer, source.mode->handler, {source.request, ctx.config, replay}, out);
  }
  std::string_view body;
  json.key("answer");
  if (json_body(response, &body)) {
    json.literal(body);
  } else {
    json.begin_object().key("ok").boolean(false).key("error");
    json.string(source.mode == nullptr ? "unexpected non-JSON content in slots.json"
                                       : not_json("/slots"));
    json.end_object();
  }
  json.end_object();
}

}  // namespace

std::span<const SourceMode> source_modes() {
  return kModes;
}

void handle_overview(const Context& ctx, text::Output& out) {
  std::vector<Source> sources = sources_of(ctx);
  // What every call fetches, each endpoint once, and how often it is asked.
  // A source that would take the call past its endpoints is refused whole,
  // and the sources after it are still fetched when they fit.
  std::vector<std::string> endpoints;
  std::map<std::string, int> asks;
  for (Source& source : sources) {
    if (source.mode == nullptr) continue;
    Planner planner;
    std::string ignored;
    text::Output discard(&ignored);
    run_call(Needs::kServer, source.mode->handler, {source.request, ctx.config, planner}, discard);
    std::size_t added = 0;
    for (const std::string& endpoint : planner.asked) added += asks.count(endpoint) == 0;
    if (endpoints.size() + added > kCallEndpoints) {
      source.refused = true;
      continue;
    }
    source.endpoints = std::move(planner.asked);
    for (const std::string& endpoint : source.endpoints) {
      if (asks[endpoint]++ == 0) endpoints.push_back(endpoint);
    }
  }
  Replayer replay(endpoints, asks, ctx.fetcher.fetch_parallel(endpoints, kOverviewTransferLimit));

  out.raw(text::kJsonHeader);
  text::JsonWriter json(out);
  json.begin_object().key("ok").boolean(true);
  json.key("updated_epoch").literal(std::to_string(static_cast<long long>(std::time(nullptr))));
  json.key("sources").begin_array();
  for (const Source& source : sources) write_source(ctx, replay, source, json);
  json.end_array().end_object();
  out.raw("\n");
}

}  // namespace slots
