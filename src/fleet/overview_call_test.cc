// The overview call's rules, against answers from a table: one run for every
// source's endpoints, each source answered as its one-source call answers.
#include "fleet/overview_call.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "context/config.h"
#include "fake_fetcher.h"
#include "harness.h"

namespace {

using slots::Outcome;
using testing_support::FakeFetcher;
using testing_support::Reply;

// A /props body that names its build, so the call takes it for a llama.cpp server; it is awake
// with one slot.
constexpr const char* kProps = R"({"build_info":"b1","is_sleeping":false,"total_slots":1})";
// One slot, busy, as /slots answers.
constexpr const char* kSlots = R"([{"id":0,"is_processing":true}])";

// The sessions directory and tmux binary point at paths that do not exist, so no session is listed
// unless a test passes its own directory; masking the epochs lets whole responses be compared as
// literals.
std::string overview(FakeFetcher& fetcher, const std::string& servers, const std::string& query,
                     const std::string& sessions_dir = "/nonexistent/slots-test") {
  slots::Config config;
  config.servers = slots::parse_servers(servers);
  config.places.sessions_dir = sessions_dir;
  config.places.tmux_bin = "/nonexistent/slots-test/tool";
  return testing_support::mask_epochs(testing_support::run_call(
      slots::handle_overview, "action=overview&" + query, config, fetcher));
}

// The envelope a one-source call wraps around its members for a queried address: `url` is the
// endpoint it fetched first, and `members` follow the masked epoch.
std::string wrapped(const std::string& url, const std::string& members) {
  return R"({"ok":true,"source":"query","url":")" + url + R"(","updated_epoch":EPOCH,)" + members +
         "}";
}

// a is "full" (slots plus metrics), b "quiet" (props plus a /metrics with no reply), c hangs on
// /props, d has no reply at all and so is down, r is a router with one loaded model, and the typed
// address defaults to "props", so its /props is fetched and its /slots never is.
TEST(OverviewCall, EverySourceAnsweredAsItsOwnCallFromOneRun) {
  FakeFetcher fetcher;
  fetcher.set("http://a:1/slots", {200, kSlots});
  fetcher.set("http://a:1/metrics", {200, "llamacpp:requests_deferred 2\n"});
  fetcher.set("http://b:2/props", {200, kProps});
  fetcher.set("http://c:3/props", {0, "", slots::Outcome::kHung});
  fetcher.set("http://r:4/models", {200, R"({"data":[{"id":"x","status":{"value":"loaded"}}]})"});
  fetcher.set("http://r:4/slots?model=x&autoload=false", {200, kSlots});
  fetcher.set("http://t:5/slots", {200, "{\"error\":\"off\"}"});
  // `m.r=x%2C` decodes to "x,", a one-model list for r.
  const std::string got =
      overview(fetcher, "a=http://a:1 b=http://b:2 c=http://c:3 d=http://d:4 r=http://r:4",
               "s.a=full&s.b=quiet&s.c=props&s.d=slots&s.r=router&m.r=x%2C&url=http://t:5");
  // Configured servers come in their configured order, the address after them; b's answer holds
  // only its props because its /metrics got no answer.
  const std::string sources[] = {
      R"({"kind":"server","name":"a","mode":"full","answer":)" +
          wrapped("http://a:1/slots",
                  std::string(R"("slots":)") + kSlots + R"(,"metrics":{"requests_deferred":2})") +
          "}",
      R"({"kind":"server","name":"b","mode":"quiet","answer":)" +
          wrapped("http://b:2/props",
                  R"("props":{"is_sleeping":false,"total_slots":1,"build_info":"b1"})") +
          "}",
      R"({"kind":"server","name":"c","mode":"props","reach":"hung","answer":)"
      R"({"ok":false,"error":"unable to fetch /props from llama.cpp server",)"
      R"("url":"http://c:3/props"}})",
      R"({"kind":"server","name":"d","mode":"slots","reach":"down","answer":)"
      R"({"ok":false,"error":"unable to fetch /slots from llama.cpp server",)"
      R"("url":"http://d:4/slots"}})",
      R"({"kind":"server","name":"r","mode":"router","answer":)" +
          wrapped("http://r:4/models",
                  R"("models":[{"id":"x","status":"loaded"}],"groups":[{"id":"x","url":)"
                  R"("http://r:4/slots?model=x&autoload=false","slots":)" +
                      std::string(kSlots) + "}]") +
          "}",
      R"({"kind":"address","url":"http://t:5","mode":"props","reach":"down","answer":)"
      R"({"ok":false,"error":"unable to fetch /props from llama.cpp server",)"
      R"("url":"http://t:5/props"}})",
  };
  // The body follows the JSON header; its sources are joined below.
  std::string expected =
      std::string(testing_support::kJsonHeader) + R"({"ok":true,"updated_epoch":EPOCH,"sources":[)";
  // Comparing the element's address with the array's start leaves the comma off the first source
  // only.
  for (const std::string& source : sources) expected += (&source == sources ? "" : ",") + source;
  // The body ends with the closing brackets of the list and of the envelope, then a newline.
  EXPECT_EQ(got, expected + "]}\n");
  // One run, every endpoint once, in the sources' order.
  const std::vector<std::vector<std::string>> runs = {
      {"http://a:1/slots", "http://a:1/metrics", "http://b:2/props", "http://b:2/metrics",
       "http://c:3/props", "http://d:4/slots", "http://r:4/models",
       "http://r:4/slots?model=x&autoload=false", "http://t:5/props"}};
  // b's /metrics and c's and d's endpoints are fetched although they get no good answer; t's
  // /slots is absent because "props" asks only /props.
  EXPECT_EQ(fetcher.runs(), runs);
}

// An address's answer that is no JSON would break the whole answer: it is
// an error of its own, and the other sources stand.
TEST(OverviewCall, AnAnswerThatIsNoJsonIsAnErrorOfItsOwn) {
  FakeFetcher fetcher;
  // Answered with status 200, but unparsable, so only a's answer turns into an error.
  fetcher.set("http://a:1/slots", {200, "{not json"});
  fetcher.set("http://b:2/slots", {200, kSlots});
  const std::string got = overview(fetcher, "a=http://a:1 b=http://b:2", "s.a=slots&s.b=slots");
  EXPECT_NE(got.find(R"({"kind":"server","name":"a","mode":"slots","answer":)"
                     R"({"ok":false,"error":"unexpected non-JSON response from /slots"}})"),
            std::string::npos)
      << got;
  // b's slots still appear as its own call answers them.
  EXPECT_NE(got.find(R"("slots":[{"id":0,"is_processing":true}]})"), std::string::npos) << got;
}

TEST(OverviewCall, SessionsWithSlotDataAfterTheServers) {
  testing_support::TempDir dir;
  // Only a session whose directory holds slots.json is a source: "bare" holds only meta.json and
  // is left out.
  testing_support::write_file(dir.path() / "web" / "slots.json", R"({"slots":[{"id":1}]})"
                                                                 "\n");
  // A truncated array gives an error envelope for that session alone.
  testing_support::write_file(dir.path() / "broken" / "slots.json", "[1,");
  testing_support::write_file(dir.path() / "bare" / "meta.json", "{}");
  FakeFetcher fetcher;
  // No servers and no `url`, so sessions are the only sources.
  const std::string got = overview(fetcher, "", "", dir.str());
  EXPECT_EQ(got, std::string(testing_support::kJsonHeader) +
                     R"({"ok":true,"updated_epoch":EPOCH,"sources":[)"
                     R"({"kind":"session","name":"broken","answer":{"ok":false,)"
                     R"("error":"unexpected non-JSON content in slots.json"}},)"
                     R"({"kind":"session","name":"web","answer":{"slots":[{"id":1}]}}]})"
                     "\n");
  // Sessions are read from files: the call still makes its one run, with no endpoints in it.
  EXPECT_EQ(fetcher.runs(), (std::vector<std::vector<std::string>>{{}}));
}

// One call fetches at most 256 endpoints: a source that would take it past
// them is refused whole, and a later one that fits is still fetched. An
// endpoint two sources ask for is fetched once and answers both.
TEST(OverviewCall, AtMostTwoHundredFiftySixEndpoints) {
  std::string models;
  // 63 names, each followed by an encoded comma, for every router below.
  for (int i = 0; i < 63; ++i) models.append("m").append(std::to_string(i)).append("%2C");
  std::string servers = "a=http://a:1 ";
  std::string query = "s.a=slots";
  // Each router's 64 endpoints are its /models and one per-model /slots for each of its 63 models.
  for (const std::string name : {"r1", "r2", "r3", "r4"}) {
    servers.append(name).append("=http://").append(name).append(":1 ");
    query.append("&s.").append(name).append("=router&m.").append(name).append("=").append(models);
  }
  servers += "r5=http://r5:1";
  // r5 lists one model, so it needs 2 endpoints; the address is a's own server in "slots" mode, so
  // it needs a's /slots again.
  query += "&s.r5=router&m.r5=x%2C&url=http://a:1&mode=slots";
  FakeFetcher fetcher;
  fetcher.set("http://a:1/slots", {200, kSlots});
  // Counted: a 1, r1 to r3 64 each, 193; r4 would reach 257 and is refused; r5 brings it to 195;
  // the address adds none.
  const std::string got = overview(fetcher, servers, query);
  // a and r1 to r3 take 193 endpoints; r4's 64 more are refused; r5's two
  // and the address's one, which a fetched already, fit.
  EXPECT_NE(got.find(R"({"kind":"server","name":"r4","mode":"router","answer":)"
                     R"({"ok":false,"error":"more than 256 endpoints in one call"}})"),
            std::string::npos)
      << got;
  // r5's endpoints were fetched but have no replies, so it is down rather than refused.
  EXPECT_NE(got.find(R"("name":"r5","mode":"router","reach":"down")"), std::string::npos);
  const std::string a_answer = wrapped("http://a:1/slots", std::string(R"("slots":)") + kSlots);
  EXPECT_NE(got.find(R"("name":"a","mode":"slots","answer":)" + a_answer), std::string::npos);
  EXPECT_NE(got.find(R"("url":"http://a:1","mode":"slots","answer":)" + a_answer),
            std::string::npos);
  ASSERT_EQ(fetcher.runs().size(), 1u);
  // 195, not 196: the endpoint shared by a and the address is fetched once.
  EXPECT_EQ(fetcher.runs()[0].size(), 195u);
}

// The plan-then-answer rule (context/fetcher.h): every mode of a server and
// of the address, planned and answered from the overview's one run, answers
// what its call answers when run alone against the same servers. A call
// that fetched on what an earlier answer said would have that fetch left out
// of the plan, and would answer otherwise here.
TEST(OverviewCall, EveryModeAnswersAsItsCallRunAlone) {
  const std::string base = "http://s:1";
  // Per-model addresses carry autoload=false, as the router URLs in the first test do.
  const auto of_model = [&base](const char* path, const char* id) {
    return base + path + "?model=" + id + "&autoload=false";
  };
  // What each endpoint answers when all goes well; the first three are what
  // a call fetches first.
  const std::pair<std::string, Reply> good[] = {
      {base + "/props", {200, kProps}},
      {base + "/slots", {200, kSlots}},
      {base + "/models", {200, R"({"data":[{"id":"a","status":{"value":"loaded"}}]})"}},
      {base + "/metrics", {200, "llamacpp:requests_processing 1\n"}},
      {of_model("/slots", "a"), {200, kSlots}},
      {of_model("/metrics", "b"), {200, "llamacpp:requests_deferred 2\n"}},
      {of_model("/props", "c"), {200, kProps}},
  };
  // An error status whose body is still JSON, so the answer relays an error from the server rather
  // than a parse failure.
  const Reply error = {401, R"({"error":{"code":401,"message":"Invalid API Key"}})"};
  const Reply hung = {0, "", Outcome::kHung};
  // `first` replaces the replies of the first three entries of `good`, `rest` those of the others;
  // only the first reply in each list is used.
  const struct {
    const char* what;
    std::vector<Reply> first, rest;  // none: as `good`
  } cases[] = {
      {"all answer", {}, {}},
      {"the first endpoints hung, the rest answer", {hung}, {}},
      {"the first endpoints answer, the rest hung", {}, {hung}},
      {"errors", {error}, {error}},
      {"no JSON", {{200, "<html>"}}, {{200, "<html>"}}},
      {"nothing answers", {{0, "", Outcome::kDown}}, {{0, "", Outcome::kDown}}},
      {"too large", {{0, "", Outcome::kTooLarge, "answer larger than 8 MiB"}}, {}},
      {"no temporary folder",
       {{0, "", Outcome::kOverLimits, std::string(slots::kNoFolder)}},
       {{0, "", Outcome::kOverLimits, std::string(slots::kNoFolder)}}},
      {"no client", {{0, "", Outcome::kNotStarted}}, {{0, "", Outcome::kNotStarted}}},
  };
  // The lists as the address form names them; `server_lists` gives the same lists under the
  // s-prefixed names of a configured server.
  const std::string lists = "models=a%2C&quiet=b%2C&props=c%2C";
  const std::string server_lists = "m.s=a%2C&q.s=b%2C&p.s=c%2C";
  // The body of a whole response, as the overview places it.
  const auto body = [](const std::string& response) {
    const std::size_t head = response.find("\r\n\r\n");
    return response.substr(head + 4, response.size() - head - 5);
  };
  for (const auto& c : cases) {
    const auto serve = [&](FakeFetcher& fetcher) {
      for (std::size_t i = 0; i < std::size(good); ++i) {
        // Indices 0 to 2 are /props, /slots and /models, the endpoints a call fetches first.
        const std::vector<Reply>& instead = i < 3 ? c.first : c.rest;
        fetcher.set(good[i].first, instead.empty() ? good[i].second : instead.front());
      }
    };
    for (const slots::SourceMode& mode : slots::source_modes()) {
      // Each mode is tried both as a configured server `s` and as the typed address, with the same
      // replies.
      for (const bool configured : {true, false}) {
        const std::string what = std::string(c.what) + ", " + mode.word +
                                 (configured ? ", a configured server" : ", the address");
        slots::Config config;
        if (configured) config.servers = slots::parse_servers("s=" + base);
        FakeFetcher alone_fetcher;
        serve(alone_fetcher);
        // The one-source call is run alone on its own fetcher, with the same replies, to give the
        // answer the overview must repeat.
        const std::string alone = testing_support::mask_epochs(testing_support::run_routed(
            slots::Needs::kServer, mode.handler,
            std::string(mode.query) + (configured ? "&server=s&" : "&url=" + base + "&") + lists,
            config, alone_fetcher));
        FakeFetcher one_run;
        serve(one_run);
        const std::string got =
            overview(one_run, configured ? "s=" + base : "",
                     configured ? "s.s=" + std::string(mode.word) + "&" + server_lists
                                : "url=" + base + "&mode=" + mode.word + "&" + lists);
        // The only source is this server or address, so the first "answer" key is its answer.
        const std::size_t answer = got.find(R"("answer":)");
        ASSERT_NE(answer, std::string::npos) << what << "\n" << got;
        // Nine characters skip `"answer":`; the last four dropped are the source's closing brace,
        // the list's bracket, the envelope's brace and the newline.
        EXPECT_EQ(got.substr(answer + 9, got.size() - answer - 9 - 4), body(alone)) << what << "\n"
                                                                                    << got;
        // The overview answers every mode and every case from a single run.
        EXPECT_EQ(one_run.runs().size(), 1u) << what;
      }
    }
  }
}

}  // namespace
