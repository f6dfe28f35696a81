#include "fleet/scrape.h"

#include <set>

#include "llama/counters.h"
#include "llama/model_address.h"
#include "llama/model_list.h"
#include "llama/props_fields.h"
#include "llama/server_url.h"

namespace slots {

namespace {

// The endpoints of one run, and where each group's answers are. The runs of
// one scrape share the call's endpoints: what would take it past them is not
// added, and stays unread.
class Run {
 public:
  explicit Run(std::size_t* left) : left_(left) {}
  // Adds `endpoints` to the run; false when the call has no room for them.
  bool add(std::initializer_list<std::string> endpoints) {
    if (endpoints.size() > *left_) return false;
    *left_ -= endpoints.size();
    endpoints_.insert(endpoints_.end(), endpoints);
    return true;
  }
  std::vector<Fetched> fetch(const Context& ctx) const {
    if (endpoints_.empty()) return {};
    return ctx.fetcher.fetch_parallel(endpoints_, kScrapeTransferLimit);
  }

 private:
  std::size_t* left_;
  std::vector<std::string> endpoints_;
};

// The counters of a llama.cpp server's (or router model's) /metrics, when its
// /props says it has the endpoint and it answered; its draft counters are
// kept in `group` whether it is awake or asleep (reading /metrics wakes
// nothing).
RequestCounters read_group_counters(const PropsFields& fields, const Fetched& metrics,
                                    SlotGroup* group) {
  if (fields.endpoint_metrics != true || !metrics.answered_200()) return RequestCounters();
  const RequestCounters counters = read_counters(metrics.body);
  group->draft_tokens = counters.draft_tokens;
  group->draft_accepted = counters.draft_accepted;
  return counters;
}

// What /props and /metrics (its `counters`) of one awake server (or router
// model) settle before /slots: its requests waiting, and whether /slots is
// needed at all. Every /slots request restarts the server's idle timer, so a
// server whose /metrics shows no request running or waiting is not asked:
// its slots are all idle, and it may fall asleep. False when /slots is to be
// read.
bool settle_without_slots(const PropsFields& fields, const RequestCounters& counters,
                          SlotGroup* group) {
  if (fields.endpoint_metrics != true) return false;
  group->deferred = counters.deferred;
  if (!counters.idle()) return false;
  group->idle_slots = fields.slot_count();
  return true;
}

// A group whose /slots is to be read: which source and group, and the
// address (a router model's, or the server's).
struct SlotsWanted {
  std::size_t source;
  std::size_t group;
  std::string address;
};

// A server's own answers of the first run: a router (whose model list is
// read next), asleep, idle or to be asked for its slots. True for a router.
bool settle_server(const ConfiguredServer& server, const Fetched* first, SourceResult* result,
                   std::vector<SlotsWanted>* wanted, std::size_t index) {
  const Fetched& props = first[0];
  // Nothing answered: the server is down, and /slots would only wait again.
  if (!props.answered()) return false;
  PropsFields fields;
  // Only a llama.cpp server's /props (it names its build) is trusted for
  // sleeping, routing and requests; any other address is asked for /slots.
  const bool llama =
      props.answered_200() && read_props(props.body, &fields) && fields.build_info.has_value();
  if (!llama) fields = PropsFields();
  if (fields.role == "router") return true;
  SlotGroup group;
  group.sleeping = fields.is_sleeping;
  const RequestCounters counters = read_group_counters(fields, first[1], &group);
  if (group.sleeping == true || settle_without_slots(fields, counters, &group)) {
    result->up = group.sleeping != true;
    if (result->up && !group.sleeping) group.sleeping = false;
  } else {
    wanted->push_back({index, 0, server.url});
  }
  result->groups.push_back(std::move(group));
  return false;
}

// A router's loaded models (at most kSourceModels, as in the router call),
// from its list: each a group. The router is up when its list was read (and,
// later, every model's state settled).
void list_models(const Fetched& listed, SourceResult* result) {
  std::vector<ModelEntry> models;
  if (!listed.answered_200() || !read_model_list(listed.body, &models)) return;
  for (const ModelEntry& model : models) {
    if (model.status != "loaded" || result->groups.size() == kSourceModels) continue;
    SlotGroup group;
    group.model = model.id;
    result->groups.push_back(std::move(group));
  }
  result->up = true;
}

}  // namespace

bool read_unique_slots(std::string_view json, std::vector<SlotNumbers>* slots) {
  if (!read_slot_numbers(json, slots)) return false;
  std::set<std::string> seen;
  std::erase_if(*slots, [&seen](const SlotNumbers& slot) { return !seen.insert(slot.id).second; });
  return true;
}

std::vector<SourceResult> scrape_servers(const Context& ctx) {
  const std::vector<ConfiguredServer>& servers = ctx.config.servers;
  std::vector<SourceResult> results(servers.size());
  // /props and /metrics of every server: neither wakes a server or restarts
  // its idle timer (a server without /metrics answers an error there, which
  // is ignored).
  std::size_t left = kCallEndpoints;
  Run first(&left);
  // At most 64 servers: two endpoints each always fit.
  for (const ConfiguredServer& server : servers) {
    first.add({props_endpoint(server.url), metrics_endpoint(server.url)});
  }
  const std::vector<Fetched> answers = first.fetch(ctx);
  std::vector<SlotsWanted> wanted;
  Run lists(&left);
  std::vector<std::size_t> routers;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    results[i].name = servers[i].name;
    if (settle_server(servers[i], &answers[2 * i], &results[i], &wanted, i) &&
        lists.add({models_endpoint(servers[i].url)})) {
      routers.push_back(i);
    }
  }
  // The routers' model lists (/models wakes nothing either).
  const std::vector<Fetched> listed = lists.fetch(ctx);
  for (std::size_t n = 0; n < routers.size(); ++n) list_models(listed[n], &results[routers[n]]);

  // Each router's loaded models, through the router, the same way.
  Run models(&left);
  std::vector<SlotsWanted> asked;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    for (std::size_t g = 0; g < results[i].groups.size() && !results[i].groups[g].model.empty();
         ++g) {
      const std::string address =
          model_address(servers[i].url, percent_encode(results[i].groups[g].model));
      if (models.add({props_endpoint(address), metrics_endpoint(address)})) {
        asked.push_back({i, g, address});
      } else {
        // A model the call has no room to read leaves its router's state
        // unsettled.
        results[i].up = false;
      }
    }
  }
  const std::vector<Fetched> model_answers = models.fetch(ctx);
  for (std::size_t n = 0; n < asked.size(); ++n) {
    SlotGroup& group = results[asked[n].source].groups[asked[n].group];
    PropsFields fields;
    const Fetched& props = model_answers[2 * n];
    // A router that answers for itself knows nothing of the model's sleep.
    if (props.answered_200() && read_props(props.body, &fields) && fields.role != "router") {
      group.sleeping = fields.is_sleeping;
    } else {
      fields = PropsFields();
    }
    const RequestCounters counters = read_group_counters(fields, model_answers[2 * n + 1], &group);
    if (group.sleeping == true) continue;
    if (settle_without_slots(fields, counters, &group)) continue;
    wanted.push_back(asked[n]);
  }

  // Last, the slots of what is awake and not known idle.
  Run slots(&left);
  std::erase_if(wanted, [&](const SlotsWanted& w) {
    if (slots.add({slots_endpoint(w.address)})) return false;
    results[w.source].up = false;
    return true;
  });
  const std::vector<Fetched> slot_answers = slots.fetch(ctx);
  for (std::size_t n = 0; n < wanted.size(); ++n) {
    SourceResult& result = results[wanted[n].source];
    SlotGroup& group = result.groups[wanted[n].group];
    const bool read =
        slot_answers[n].answered_200() && read_unique_slots(slot_answers[n].body, &group.slots);
    if (group.model.empty()) {
      // A server of its own is up when its slots were read.
      result.up = read;
      if (read && !group.sleeping) group.sleeping = false;
    } else if (!read) {
      // A router is up when every model's state was settled.
      result.up = false;
    }
  }
  return results;
}

}  // namespace slots
