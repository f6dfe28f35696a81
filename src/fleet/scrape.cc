#include "fleet/scrape.h"

#include <chrono>
#include <set>

#include "llama/counters.h"
#include "llama/model_address.h"
#include "llama/model_list.h"
#include "llama/props_fields.h"
#include "llama/server_url.h"

namespace slots {

namespace {

using Clock = std::chrono::steady_clock;

/// Each source gets this long in all, however many runs it takes.
constexpr std::chrono::milliseconds kSourceLimit(4000);
/// Most loaded models of one router read.
constexpr std::size_t kMaxRouterModels = 64;

// One run for `endpoints` within the source's time; transfers all failed
// when there was no time left.
FetchedAll fetch_within(const Context& ctx, const std::vector<std::string>& endpoints,
                        Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) {
    FetchedAll none;
    none.transfers.resize(endpoints.size());
    return none;
  }
  return ctx.fetcher.fetch_all(endpoints, left);
}

bool answered_200(const Transfer& transfer) {
  return transfer.ok && transfer.http_code == 200;
}

// What /props and /metrics of one awake server (or router model) settle
// before /slots: its requests waiting, and whether /slots is needed at all.
// Every /slots request restarts the server's idle timer, so a server whose
// /metrics shows no request running or waiting is not asked: its slots are
// all idle, and it may fall asleep. False when /slots is to be read.
bool settle_without_slots(const PropsFields& fields, const Transfer& metrics, SlotGroup* group) {
  if (fields.endpoint_metrics != true) return false;
  const RequestCounters counters =
      answered_200(metrics) ? read_counters(metrics.body) : RequestCounters();
  group->deferred = counters.deferred;
  if (!counters.idle()) return false;
  group->idle_slots = fields.slot_count();
  return true;
}

// The loaded models of a router, each asked for /props and /metrics and,
// when awake and busy, for /slots: one run per step for all of them. The
// router is up when its list was read and every model's state was settled.
void scrape_router(const Context& ctx, const ConfiguredServer& server, Clock::time_point deadline,
                   SourceResult* result) {
  const FetchedAll listed = fetch_within(ctx, {models_endpoint(server.url)}, deadline);
  std::vector<ModelEntry> models;
  if (!answered_200(listed.transfers[0]) || !read_model_list(listed.transfers[0].body, &models)) {
    return;
  }
  std::vector<std::string> addresses;
  for (const ModelEntry& model : models) {
    if (model.status != "loaded" || addresses.size() == kMaxRouterModels) continue;
    SlotGroup group;
    group.model = model.id;
    result->groups.push_back(std::move(group));
    addresses.push_back(model_address(server.url, percent_encode(model.id)));
  }
  result->up = true;
  if (addresses.empty()) return;

  std::vector<std::string> endpoints;
  for (const std::string& address : addresses) {
    endpoints.push_back(props_endpoint(address));
    endpoints.push_back(metrics_endpoint(address));
  }
  const FetchedAll props = fetch_within(ctx, endpoints, deadline);
  // The models whose /slots is read, by group, in the order asked.
  std::vector<std::size_t> asked;
  endpoints.clear();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SlotGroup& group = result->groups[i];
    PropsFields fields;
    const Transfer& transfer = props.transfers[2 * i];
    // A router that answers for itself knows nothing of the model's sleep.
    if (answered_200(transfer) && read_props(transfer.body, &fields) && fields.role != "router") {
      group.sleeping = fields.is_sleeping;
    } else {
      fields = PropsFields();
    }
    if (group.sleeping == true) continue;
    if (settle_without_slots(fields, props.transfers[2 * i + 1], &group)) continue;
    asked.push_back(i);
    endpoints.push_back(slots_endpoint(addresses[i]));
  }
  if (endpoints.empty()) return;
  const FetchedAll fetched = fetch_within(ctx, endpoints, deadline);
  for (std::size_t n = 0; n < asked.size(); ++n) {
    SlotGroup& group = result->groups[asked[n]];
    const Transfer& slots = fetched.transfers[n];
    if (!answered_200(slots) || !read_unique_slots(slots.body, &group.slots)) result->up = false;
  }
}

}  // namespace

bool read_unique_slots(std::string_view json, std::vector<SlotNumbers>* slots) {
  if (!read_slot_numbers(json, slots)) return false;
  std::set<std::string> seen;
  std::erase_if(*slots, [&seen](const SlotNumbers& slot) { return !seen.insert(slot.id).second; });
  return true;
}

SourceResult scrape_server(const Context& ctx, const ConfiguredServer& server) {
  SourceResult result;
  result.name = server.name;
  const Clock::time_point deadline = Clock::now() + kSourceLimit;
  // /metrics neither wakes a server nor restarts its idle timer; one that
  // does not enable it answers an error, which is ignored.
  const FetchedAll first =
      fetch_within(ctx, {props_endpoint(server.url), metrics_endpoint(server.url)}, deadline);
  const Transfer& props = first.transfers[0];
  // Nothing answered: the server is down, and /slots would only wait again.
  if (!props.ok) return result;
  PropsFields fields;
  // Only a llama.cpp server's /props (it names its build) is trusted for
  // sleeping, routing and requests; any other address is asked for /slots.
  const bool llama =
      props.http_code == 200 && read_props(props.body, &fields) && fields.build_info.has_value();
  if (!llama) fields = PropsFields();
  if (fields.role == "router") {
    scrape_router(ctx, server, deadline, &result);
    return result;
  }
  SlotGroup group;
  group.sleeping = fields.is_sleeping;
  if (group.sleeping == true || settle_without_slots(fields, first.transfers[1], &group)) {
    result.up = group.sleeping != true;
    if (result.up && !group.sleeping) group.sleeping = false;
    result.groups.push_back(std::move(group));
    return result;
  }
  const FetchedAll fetched = fetch_within(ctx, {slots_endpoint(server.url)}, deadline);
  const Transfer& slots = fetched.transfers[0];
  result.up = answered_200(slots) && read_unique_slots(slots.body, &group.slots);
  if (result.up && !group.sleeping) group.sleeping = false;
  result.groups.push_back(std::move(group));
  return result;
}

}  // namespace slots
