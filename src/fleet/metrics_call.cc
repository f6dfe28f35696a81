// The metrics call: the servers in a few runs of the client that fetch at
// once (scrape_servers), then the sessions' files.
#include "fleet/metrics_call.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/scrape.h"
#include "sessions/session_dir.h"
#include "sessions/session_listing.h"
#include "slots/slots_file.h"
#include "text/exposition.h"

namespace slots {

namespace {

// The listed sessions with a slots.json, each name once.
std::vector<SourceResult> read_sessions(const Places& places) {
  std::vector<SourceResult> results;
  std::set<std::string> names;
  for (const ListedSession& session : list_sessions(places)) {
    // insert returns false for a name already seen, so a session listed twice is read once, from
    // its first listing.
    if (!session.has_slots || !names.insert(session.name).second) continue;
    SourceResult result;
    result.name = session.name;
    result.kind = "session";
    SlotGroup group;
    std::string bytes;
    // Up only when the file reads, has at least two bytes and read_unique_slots accepts it; a
    // failing session is still kept and shows slots_up 0.
    result.up = read_slots_file(slots_json_path(session.dir), &bytes) && bytes.size() >= 2 &&
                read_unique_slots(bytes, &group.slots);
    // The group is kept whatever the read gave, so each session source carries exactly one group.
    result.groups.push_back(std::move(group));
    results.push_back(std::move(result));
  }
  return results;
}

// Every series, family by family, sources in the order read.
std::string exposition(const std::vector<SourceResult>& results) {
  // Each family below is built in its own block or loop pass, so one is gone before the next
  // writes to out.
  std::string out;
  {
    text::MetricFamily family(&out, "slots_up", "1 when the source answered with slots, else 0.",
                              "gauge");
    for (const SourceResult& r : results) {
      // One series per source, labelled only by source and kind, so a failed source still appears,
      // with 0.
      family.add({{"source", r.name}, {"kind", r.kind}}, r.up ? 1 : 0);
    }
  }
  {
    text::MetricFamily family(&out, "slots_sleeping",
                              "1 when the server (or router model) is asleep, 0 when awake.",
                              "gauge");
    for (const SourceResult& r : results) {
      for (const SlotGroup& g : r.groups) {
        // Only groups that know whether they sleep are written; an unknown state adds no line
        // rather than a 0.
        if (g.sleeping) {
          family.add({{"source", r.name}, {"kind", r.kind}, {"model", g.model}},
                     *g.sleeping ? 1 : 0);
        }
      }
    }
  }
  struct SlotSeries {
    const char* name;
    const char* help;
    // An empty optional means the slot lacks that number, and no series is written for it.
    std::optional<double> (*value)(const SlotNumbers&);
  };
  // The first entry must stay slots_slot_processing: the loop below recognises it by its address.
  static const SlotSeries kSlotSeries[] = {
      {"slots_slot_processing", "1 while the slot works on a task, else 0.",
       [](const SlotNumbers& s) -> std::optional<double> { return s.processing ? 1 : 0; }},
      {"slots_slot_context_size_tokens", "The slot's context size (n_ctx).",
       [](const SlotNumbers& s) -> std::optional<double> { return s.n_ctx; }},
      {"slots_slot_context_used_tokens", "Tokens of the slot's context in use.",
       [](const SlotNumbers& s) -> std::optional<double> { return s.used; }},
      {"slots_slot_prompt_tokens", "Tokens of the current or last prompt.",
       [](const SlotNumbers& s) -> std::optional<double> { return s.prompt; }},
      {"slots_slot_prompt_cached_tokens", "Tokens of the prompt taken from the cache.",
       [](const SlotNumbers& s) -> std::optional<double> { return s.cached; }},
      {"slots_slot_decoded_tokens",
       "Tokens generated for the current or last task; restarts with each task.",
       [](const SlotNumbers& s) -> std::optional<double> { return s.decoded; }},
      {"slots_slot_generation_tokens_per_second", "Generation speed the source reports.",
       [](const SlotNumbers& s) { return s.tg; }},
      {"slots_slot_prompt_tokens_per_second", "Prompt processing speed the source reports.",
       [](const SlotNumbers& s) { return s.pp; }},
  };
  for (const SlotSeries& series : kSlotSeries) {
    text::MetricFamily family(&out, series.name, series.help, "gauge");
    const bool processing = &series == &kSlotSeries[0];
    for (const SourceResult& r : results) {
      for (const SlotGroup& g : r.groups) {
        // Slots known only by count are numbered from 0 with value 0: idle_slots 2 gives slot="0"
        // and slot="1"; the other families skip them.
        for (std::size_t slot = 0; processing && slot < g.idle_slots; ++slot) {
          const std::string id = std::to_string(slot);
          family.add({{"source", r.name}, {"kind", r.kind}, {"model", g.model}, {"slot", id}}, 0);
        }
        for (const SlotNumbers& slot : g.slots) {
          const std::optional<double> value = series.value(slot);
          // A slot with no value for this series gets no line in it, rather than a 0; its other
          // series are still written.
          if (!value) continue;
          family.add({{"source", r.name}, {"kind", r.kind}, {"model", g.model}, {"slot", slot.id}},
                     *value);
        }
      }
    }
  }
  {
    // Per server or router model, so without kind or slot labels.
    text::MetricFamily family(&out, "slots_requests_deferred",
                              "Requests waiting for a free slot (the server's /metrics).", "gauge");
    for (const SourceResult& r : results) {
      for (const SlotGroup& g : r.groups) {
        if (g.deferred) family.add({{"source", r.name}, {"model", g.model}}, *g.deferred);
      }
    }
  }
  // The draft counters' families only when some server drafts: the answer
  // of a fleet that does not draft stays as it was.
  struct DraftSeries {
    const char* name;
    const char* help;
    // A pointer to the SlotGroup member, so one loop serves both counters.
    std::optional<double> SlotGroup::*value;
  };
  static const DraftSeries kDraftSeries[] = {
      {"slots_draft_tokens_total",
       "Tokens drafted for speculative decoding (the server's /metrics).",
       &SlotGroup::draft_tokens},
      {"slots_draft_accepted_tokens_total",
       "Drafted tokens the model accepted (the server's /metrics).", &SlotGroup::draft_accepted},
  };
  for (const DraftSeries& series : kDraftSeries) {
    const auto drafts = [&series](const SourceResult& r) {
      return std::any_of(r.groups.begin(), r.groups.end(),
                         [&series](const SlotGroup& g) { return (g.*series.value).has_value(); });
    };
    // Skips the whole family, its HELP and TYPE lines too, when no group of any source has this
    // counter.
    if (std::none_of(results.begin(), results.end(), drafts)) continue;
    text::MetricFamily family(&out, series.name, series.help, "counter");
    for (const SourceResult& r : results) {
      for (const SlotGroup& g : r.groups) {
        const std::optional<double>& value = g.*series.value;
        // Groups without the counter are left out even when another group's value makes the family
        // appear.
        if (value) family.add({{"source", r.name}, {"model", g.model}}, *value);
      }
    }
  }
  return out;
}

}  // namespace

void handle_metrics(const Context& ctx, text::Output& out) {
  // Servers first, then sessions, so within each family every server's series come before any
  // session's.
  std::vector<SourceResult> results = scrape_servers(ctx);
  for (SourceResult& session : read_sessions(ctx.config.places)) {
    results.push_back(std::move(session));
  }

  // The whole exposition is built in memory before writing, so the header and body go out as two
  // pieces.
  out.raw(text::kExpositionHeader);
  out.raw(exposition(results));
}

}  // namespace slots
