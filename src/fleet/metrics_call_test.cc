// The scrape's rules, against answers from a table: what a server is asked,
// and which series its answers give. A scrape never asks the /slots of a
// server that sleeps (it would wake) or that its counters show idle (the
// request would restart its idle timer).
#include "fleet/metrics_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/config.h"
#include "fake_fetcher.h"

namespace {

using testing_support::FakeFetcher;

const std::string kBase = "http://s:1";
// One busy slot, id 0 with 7 tokens decoded, and one that only says it is idle; slot 0's decoded
// series can appear only if /slots was fetched.
constexpr const char* kBusySlots =
    R"([{"id":0,"n_ctx":4096,"is_processing":true,"n_decoded":7},{"id":1,"is_processing":false}])";

// A /props body with build_info and total_slots 2; `members` must be non-empty, since a comma
// comes before it.
std::string props(const std::string& members) {
  return R"({"build_info":"b1-x","total_slots":2,)" + members + "}";
}

// The two /metrics gauges the scrape reads to tell idle from working: counters(0, 0) is idle,
// counters(2, 1) has two requests running and one deferred.
std::string counters(int processing, int deferred) {
  return "llamacpp:requests_processing " + std::to_string(processing) +
         "\nllamacpp:requests_deferred " + std::to_string(deferred) + "\n";
}

// Sessions folder and tool path point where nothing exists, keeping sessions out of these answers.
std::string scrape(FakeFetcher& fetcher, const std::string& servers) {
  slots::Config config;
  config.servers = slots::parse_servers(servers);
  config.places.sessions_dir = "/nonexistent/slots-test";
  config.places.tmux_bin = "/nonexistent/slots-test/tool";
  return testing_support::run_call(slots::handle_metrics, "action=metrics", config, fetcher);
}

bool has_line(const std::string& text, const std::string& line) {
  // Whole-line match: the added newline lets the first line match, and the newline required after
  // `line` keeps "slots_up{...} 1" from matching "slots_up{...} 10".
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The last case's /props lacks build_info and total_slots: its is_sleeping is then not heeded,
// /slots is fetched and the source is up.
TEST(MetricsCall, AServerIsAskedForItsSlotsOnlyWhenAwakeAndWorking) {
  const struct {
    const char* what;
    std::string props;
    std::string metrics;
    bool slots_asked;
    std::vector<std::string> lines;
  } cases[] = {
      {"asleep",
       props(R"("is_sleeping":true,"endpoint_metrics":true)"),
       counters(0, 0),
       false,
       {R"(slots_up{source="gpu",kind="server"} 0)",
        R"(slots_sleeping{source="gpu",kind="server",model=""} 1)"}},
      {"awake and idle: its slots known idle from the counters",
       props(R"("is_sleeping":false,"endpoint_metrics":true)"),
       counters(0, 0),
       false,
       {R"(slots_up{source="gpu",kind="server"} 1)",
        R"(slots_sleeping{source="gpu",kind="server",model=""} 0)",
        R"(slots_slot_processing{source="gpu",kind="server",model="",slot="0"} 0)",
        R"(slots_slot_processing{source="gpu",kind="server",model="",slot="1"} 0)",
        R"(slots_requests_deferred{source="gpu",model=""} 0)"}},
      {"awake and working",
       props(R"("is_sleeping":false,"endpoint_metrics":true)"),
       counters(2, 1),
       true,
       {R"(slots_up{source="gpu",kind="server"} 1)",
        R"(slots_slot_processing{source="gpu",kind="server",model="",slot="0"} 1)",
        R"(slots_slot_decoded_tokens{source="gpu",kind="server",model="",slot="0"} 7)",
        R"(slots_requests_deferred{source="gpu",model=""} 1)"}},
      {"awake without /metrics: idle cannot be seen",
       props(R"("is_sleeping":false)"),
       "",
       true,
       {R"(slots_slot_processing{source="gpu",kind="server",model="",slot="1"} 0)"}},
      {"no llama.cpp server: polled as any address",
       R"({"is_sleeping":true})",
       "",
       true,
       {R"(slots_up{source="gpu",kind="server"} 1)"}},
  };
  for (const auto& c : cases) {
    FakeFetcher fetcher;
    fetcher.set(kBase + "/props", {200, c.props});
    // No counters means no /metrics entry in the table, so the scrape cannot tell idle from
    // working.
    if (!c.metrics.empty()) fetcher.set(kBase + "/metrics", {200, c.metrics});
    // /slots can always be answered, so slots_asked checks what the scrape chose to ask, not what
    // the server allowed.
    fetcher.set(kBase + "/slots", {200, kBusySlots});
    const std::string text = scrape(fetcher, "gpu=" + kBase);
    EXPECT_EQ(fetcher.asked_for("/slots"), c.slots_asked) << c.what;
    for (const std::string& line : c.lines)
      EXPECT_TRUE(has_line(text, line)) << c.what << ": " << line << "\n" << text;
  }
}

TEST(MetricsCall, AServerThatDoesNotAnswerIsDownAndNotAskedAgain) {
  FakeFetcher fetcher;
  // No answers are set, so every fetch fails; the scrape must stop after its first run.
  const std::string text = scrape(fetcher, "gpu=" + kBase + " other=http://o:2");
  // Both servers' first answers in one run, at once.
  const std::vector<std::vector<std::string>> runs = {
      {kBase + "/props", kBase + "/metrics", "http://o:2/props", "http://o:2/metrics"}};
  // A single run of four endpoints, gpu's pair then other's, in the order the servers are listed.
  EXPECT_EQ(fetcher.runs(), runs);
  EXPECT_TRUE(has_line(text, R"(slots_up{source="gpu",kind="server"} 0)"));
  EXPECT_TRUE(has_line(text, R"(slots_up{source="other",kind="server"} 0)"));
  EXPECT_FALSE(fetcher.asked_for("/slots"));
}

// A router: each loaded model through the router, never one that is not
// loaded (unloaded, downloading, ...), and never the /slots of one asleep.
TEST(MetricsCall, ARoutersLoadedModelsEachWatchedTheSameWay) {
  // The router is listed with /v1, yet every fetch below goes to the base address without it.
  const std::string model = kBase + "/v1";
  FakeFetcher fetcher;
  fetcher.set(kBase + "/props", {200, R"({"role":"router","build_info":"b1-x"})"});
  // Two models loaded (a awake and working, b asleep) and two in other states that must not be
  // asked at all.
  fetcher.set(kBase + "/models", {200, R"({"data":[{"id":"a","status":{"value":"loaded"}},)"
                                       R"({"id":"b","status":{"value":"loaded"}},)"
                                       R"({"id":"c","status":{"value":"downloading"}},)"
                                       R"({"id":"d","status":{"value":"unloaded"}}]})"});
  // A model's endpoint through the router: the path, then ?model=<id>&autoload=false.
  const auto of = [](const char* path, const char* id) {
    return kBase + path + "?model=" + id + "&autoload=false";
  };
  fetcher.set(of("/props", "a"), {200, props(R"("is_sleeping":false,"endpoint_metrics":true)")});
  fetcher.set(of("/metrics", "a"), {200, counters(1, 0)});
  fetcher.set(of("/slots", "a"), {200, kBusySlots});
  fetcher.set(of("/props", "b"), {200, props(R"("is_sleeping":true)")});
  const std::string text = scrape(fetcher, "r=" + model);
  // The trailing & ties the match to model a: an id such as ab would not satisfy it.
  EXPECT_TRUE(fetcher.asked_for("/slots?model=a&"));
  EXPECT_FALSE(fetcher.asked_for("/slots?model=b"));
  EXPECT_FALSE(fetcher.asked_for("model=c"));
  EXPECT_FALSE(fetcher.asked_for("model=d"));
  EXPECT_TRUE(has_line(text, R"(slots_up{source="r",kind="server"} 1)"));
  // b's sleep is written under its own model label, while the router as a source counts as up.
  EXPECT_TRUE(has_line(text, R"(slots_sleeping{source="r",kind="server",model="b"} 1)"));
  EXPECT_TRUE(
      has_line(text, R"(slots_slot_processing{source="r",kind="server",model="a",slot="0"} 1)"));
  // Its /props and /metrics; its /models; its models' /props and /metrics;
  // the /slots of those that need them.
  EXPECT_EQ(fetcher.runs().size(), 4u);
}

// The draft counters of each server (or router model) that drafts, copied
// from its /metrics, asleep or awake; none for one whose draft counters are
// 0 or that has no /metrics, and no family at all when none drafts.
TEST(MetricsCall, DraftCountersOfTheServersThatDraft) {
  // Five servers: a awake and drafting, z drafting nothing, s asleep with counters, n awake
  // without endpoint_metrics, r a router whose one model drafts.
  const std::string awake = props(R"("is_sleeping":false,"endpoint_metrics":true)");
  const std::string zero = counters(0, 0) + "llamacpp:spec_decode_num_draft_tokens_total 0\n" +
                           "llamacpp:spec_decode_num_accepted_tokens_total 0\n";
  const std::string drafted = counters(0, 0) + "llamacpp:spec_decode_num_draft_tokens_total 300\n" +
                              "llamacpp:spec_decode_num_accepted_tokens_total 60\n";
  FakeFetcher fetcher;
  fetcher.set("http://a:1/props", {200, awake});
  fetcher.set("http://a:1/metrics", {200, drafted});
  fetcher.set("http://z:1/props", {200, awake});
  fetcher.set("http://z:1/metrics", {200, zero});
  fetcher.set("http://s:1/props", {200, props(R"("is_sleeping":true,"endpoint_metrics":true)")});
  fetcher.set("http://s:1/metrics", {200, drafted});
  // n's /metrics would report drafting, but its /props does not announce endpoint_metrics, so no
  // draft series is expected for it.
  fetcher.set("http://n:1/props", {200, props(R"("is_sleeping":false)")});
  fetcher.set("http://n:1/metrics", {200, drafted});
  // Without counters n cannot be seen idle, so its /slots is asked and answered here.
  fetcher.set("http://n:1/slots", {200, kBusySlots});
  fetcher.set("http://r:1/props", {200, R"({"role":"router","build_info":"b1-x"})"});
  fetcher.set("http://r:1/models", {200, R"({"data":[{"id":"m","status":{"value":"loaded"}}]})"});
  fetcher.set("http://r:1/props?model=m&autoload=false", {200, awake});
  fetcher.set("http://r:1/metrics?model=m&autoload=false", {200, drafted});
  const std::string text =
      scrape(fetcher, "a=http://a:1 z=http://z:1 s=http://s:1 n=http://n:1 r=http://r:1");
  for (const char* line : {"# TYPE slots_draft_tokens_total counter",
                           R"(slots_draft_tokens_total{source="a",model=""} 300)",
                           R"(slots_draft_tokens_total{source="s",model=""} 300)",
                           R"(slots_draft_tokens_total{source="r",model="m"} 300)",
                           "# TYPE slots_draft_accepted_tokens_total counter",
                           R"(slots_draft_accepted_tokens_total{source="a",model=""} 60)",
                           R"(slots_draft_accepted_tokens_total{source="r",model="m"} 60)"}) {
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
  }
  // "z" does not draft, "n" says it has no /metrics.
  EXPECT_EQ(text.find(R"(_total{source="z")"), std::string::npos) << text;
  EXPECT_EQ(text.find(R"(_total{source="n")"), std::string::npos) << text;

  // A second fetcher whose only server drafts zero: no draft family at all, not even its HELP or
  // TYPE line.
  FakeFetcher none;
  none.set("http://z:1/props", {200, awake});
  none.set("http://z:1/metrics", {200, zero});
  EXPECT_EQ(scrape(none, "z=http://z:1").find("slots_draft"), std::string::npos);
}

// However many routers and models, a scrape fetches at most 256 endpoints
// in all its runs; what it had no room to read counts as not up.
TEST(MetricsCall, AtMostTwoHundredFiftySixEndpoints) {
  // Five routers of 64 loaded models each: each model wants its own /props and /metrics, 5 × 64 ×
  // 2 = 640 endpoints, far past 256.
  FakeFetcher fetcher;
  std::string list = R"({"data":[)";
  // One /models list, m0 to m63, shared by every router; a comma goes before each entry but the
  // first.
  for (int m = 0; m < 64; ++m) {
    list.append(m == 0 ? "" : ",").append(R"({"id":"m)").append(std::to_string(m));
    list.append(R"(","status":{"value":"loaded"}})");
  }
  list += "]}";
  std::string servers;
  for (int r = 0; r < 5; ++r) {
    std::string name = "r";
    name.append(std::to_string(r));
    const std::string base = "http://" + name + ":1";
    fetcher.set(base + "/props", {200, props(R"("role":"router")")});
    fetcher.set(base + "/models", {200, list});
    servers.append(name).append("=").append(base).append(" ");
  }
  const std::string got = scrape(fetcher, servers);
  std::size_t fetched = 0;
  // Endpoints are counted over all runs, since the bound holds for the whole call.
  for (const auto& run : fetcher.runs()) fetched += run.size();
  EXPECT_EQ(fetched, 256u);
  // r4, listed last, is expected down: by then the 256 endpoints are spent.
  EXPECT_TRUE(has_line(got, R"(slots_up{source="r4",kind="server"} 0)")) << got;
}

}  // namespace
