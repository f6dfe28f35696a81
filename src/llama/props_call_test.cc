// The props call's rules, against answers from a table.
#include "llama/props_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "context/config.h"
#include "fake_fetcher.h"
#include "harness.h"
#include "llama/address.h"

namespace {

// The props call as the routing table runs it: the server it names checked
// first.
void routed_props(const slots::Context& ctx, text::Output& out) {
  // run_call with Needs::kServer picks and checks the server before handle_props runs. The
  // unknown-name and no-address rows therefore end with no fetch, as their empty runs show.
  slots::run_call(slots::Needs::kServer, slots::handle_props, ctx, out);
}

using testing_support::FakeFetcher;
using testing_support::Reply;

// Every fetch in the table goes to this base. The configured server "gpu" points at it too, so
// server=gpu fetches the same endpoints as url=.
const std::string kBase = "http://h:1";
const std::string kProps = kBase + "/props";
const std::string kMetrics = kBase + "/metrics";
// These headers begin every successful answer. Failures are built by
// testing_support::error_response instead.
const std::string kOk = "Content-Type: application/json; charset=utf-8\r\n\r\n";

// The expected success body: the fixed envelope members, updated_epoch written as EPOCH, then the
// call's own members. The real output's time varies, so it is compared only after mask_epoch.
std::string answer(const std::string& url, const std::string& members) {
  return kOk + R"({"ok":true,"source":"query","url":")" + url + R"(","updated_epoch":EPOCH,)" +
         members + "}\n";
}

// The URL defaults to kProps because most failures concern /props. The router-model row passes its
// own /props?model=a&autoload=false.
std::string failure(const std::string& status, const std::string& message,
                    const std::string& url = kProps) {
  return testing_support::error_response(status, message, url);
}

// Each row sets the fake replies for /props and /metrics and runs the routed call. It then checks
// both the exact response and which URLs were fetched in which run.
TEST(PropsCall, AnswersWhatTheServerSaysAndNothingElse) {
  const std::string fields =
      R"({"is_sleeping":false,"total_slots":2,"model_alias":"m","build_info":"b1-x",)"
      R"("endpoint_metrics":true})";
  const std::string props = testing_support::fixture("props.json");
  // One counter per line, name then value. The call reports these two as requests_processing 1 and
  // requests_deferred 3.
  const std::string counters = "llamacpp:requests_processing 1\nllamacpp:requests_deferred 3\n";
  // The real /metrics of a server that does not draft, and as one that
  // drafted 47 tokens in 16 steps, 45 of them accepted, would answer it.
  const std::string metrics = testing_support::fixture("metrics.txt");
  // The fixture's draft counters all read 0. This copy rewrites them into the counters of a server
  // that drafts.
  std::string drafting = metrics;
  for (const auto& [name, value] :
       {std::pair{"num_draft_tokens_total 0", "47"}, std::pair{"num_accepted_tokens_total 0", "45"},
        std::pair{"num_drafts_total 0", "16"}}) {
    const std::size_t at = drafting.find(name);
    // at + strlen(name) - 1 is the index of the name's trailing "0". Replacing that one character
    // turns "num_draft_tokens_total 0" into "num_draft_tokens_total 47".
    drafting.replace(at + std::strlen(name) - 1, 1, value);
  }
  const struct {
    const char* what;
    std::string query;
    Reply props, metrics;
    std::string expected;
    // Each inner vector is one fetch run. {{kProps, kMetrics}} means both URLs went out in one
    // run, and {} means nothing was fetched.
    std::vector<std::vector<std::string>> runs;
  } cases[] = {
      {"a llama.cpp server's props, only the fields watched",
       "action=props&url=" + kBase,
       {200, props},
       {},
       answer(kProps,
              R"("props":{"is_sleeping":false,"total_slots":2,"model_alias":"/models/tiny.gguf",)"
              R"("build_info":"b1-de3ff81","endpoint_metrics":true})"),
       {{kProps}}},
      {"metrics=1: the counters of the same run",
       "action=props&metrics=1&url=" + kBase,
       {200, fields},
       {200, counters},
       answer(kProps, R"("props":)" + fields +
                          R"(,"metrics":{"requests_processing":1,"requests_deferred":3})"),
       {{kProps, kMetrics}}},
      {"metrics=1 on a real server that does not draft: its draft counters (0) left out",
       "action=props&metrics=1&url=" + kBase,
       {200, fields},
       {200, metrics},
       answer(kProps, R"("props":)" + fields +
                          R"(,"metrics":{"requests_processing":0,"requests_deferred":0})"),
       {{kProps, kMetrics}}},
      {"metrics=1 on a server that drafts: its draft counters beside the requests",
       "action=props&metrics=1&url=" + kBase,
       {200, fields},
       {200, drafting},
       answer(kProps, R"("props":)" + fields +
                          R"(,"metrics":{"requests_processing":0,"requests_deferred":0,)"
                          R"("draft_tokens":47,"draft_accepted_tokens":45,"drafts":16})"),
       {{kProps, kMetrics}}},
      {"metrics=1 on a server without /metrics: no counters",
       "action=props&metrics=1&url=" + kBase,
       {200, fields},
       {501, R"({"error":{"code":501,"message":"This server does not support metrics"}})"},
       answer(kProps, R"("props":)" + fields),
       {{kProps, kMetrics}}},
      {"an address that is no llama.cpp server",
       "action=props&url=" + kBase,
       {200, "[1,2]"},
       {},
       answer(kProps, R"("props":{})"),
       {{kProps}}},
      {"the server's own error message",
       "action=props&url=" + kBase,
       {401, R"({"error":{"code":401,"message":"Invalid API Key"}})"},
       {},
       failure("502 Bad Gateway", "Invalid API Key"),
       {{kProps}}},
      {"no JSON",
       "action=props&url=" + kBase,
       {200, "<html>"},
       {},
       failure("502 Bad Gateway", "unexpected non-JSON response from /props"),
       {{kProps}}},
      {"no answer at all",
       "action=props&url=" + kBase,
       {0, "", slots::Outcome::kDown},
       {},
       failure("502 Bad Gateway", "unable to fetch /props from llama.cpp server"),
       {{kProps}}},
      {"a router's model: asked never to load it",
       "action=props&url=" + kBase + "%3Fmodel%3Da",
       {},
       {},
       failure("502 Bad Gateway", "unable to fetch /props from llama.cpp server",
               kBase + "/props?model=a&autoload=false"),
       {{kBase + "/props?model=a&autoload=false"}}},
      {"a configured server by name",
       "action=props&server=gpu",
       {200, fields},
       {},
       answer(kProps, R"("props":)" + fields),
       {{kProps}}},
      {"an unknown name: nothing fetched",
       "action=props&server=cpu",
       {},
       {},
       testing_support::error_response("404 Not Found", "unknown server"),
       {}},
      {"neither url nor server",
       "action=props",
       {},
       {},
       testing_support::error_response("400 Bad Request", "enter a llama.cpp URL"),
       {}},
  };
  // Only "gpu" is configured, so server=cpu is answered 404 "unknown server".
  slots::Config config;
  config.servers = slots::parse_servers("gpu=" + kBase);
  for (const auto& c : cases) {
    FakeFetcher fetcher;
    // Only kProps and kMetrics get replies. Any other URL, such as the router-model row's
    // /props?model=a&autoload=false, meets no set reply, and that row expects "unable to fetch".
    fetcher.set(kProps, c.props);
    fetcher.set(kMetrics, c.metrics);
    // The call runs from the raw query string, and the whole response text, headers included,
    // comes back for comparison.
    const std::string got = testing_support::run_call(routed_props, c.query, config, fetcher);
    EXPECT_EQ(testing_support::mask_epoch(got), c.expected) << c.what;
    // This also catches extra fetches: without metrics=1 only /props may be fetched.
    EXPECT_EQ(fetcher.runs(), c.runs) << c.what;
  }
}

// Under the host's allow-list a typed address of another origin is refused
// before anything is fetched.
TEST(PropsCall, RefusesAnAddressOutsideTheAllowList) {
  slots::Config config;
  config.servers = slots::parse_servers("gpu=" + kBase);
  config.only_configured_addresses = true;
  FakeFetcher fetcher;
  EXPECT_EQ(
      testing_support::run_call(routed_props, "action=props&url=http://other:1", config, fetcher),
      failure("403 Forbidden", "address not allowed", "http://other:1"));
  // The refusal comes before the fetcher is used, so no run is recorded.
  EXPECT_TRUE(fetcher.runs().empty());
}

}  // namespace
