// The router call's rules, against answers from a table: one run for the
// list, the named models' slots and the quiet models' counters.
#include "llama/router_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_fetcher.h"
#include "harness.h"
#include "llama/address.h"

namespace {

// The router call as the routing table runs it: the server it names checked
// first.
void routed_router(const slots::Context& ctx, text::Output& out) {
  // Goes through run_call with Needs::kServer, as the routing table does, so each test's url
  // passes the same server check before handle_router runs.
  slots::run_call(slots::Needs::kServer, slots::handle_router, ctx, out);
}

using slots::Outcome;
using testing_support::FakeFetcher;

// The address given as url; it has no path, so models_endpoint appends "/models" to it directly,
// and kModels is where the list is fetched from.
const std::string kBase = "http://r:1";
const std::string kModels = kBase + "/models";
// Four models in the router's shape: "b c" holds a space, so its URLs need it encoded, and "a"
// carries args that the answer drops.
const std::string kList =
    R"({"data":[{"id":"a","status":{"value":"loaded","args":["--port","1"]}},)"
    R"({"id":"b c","status":{"value":"loaded"}},{"id":"d","status":{"value":"sleeping"}},)"
    R"({"id":"e","status":{"value":"downloading"}}]})";
// What the answer lists for kList: each model cut to its id and its status value, in the list's
// order.
const std::string kListed =
    R"("models":[{"id":"a","status":"loaded"},{"id":"b c","status":"loaded"},)"
    R"({"id":"d","status":"sleeping"},{"id":"e","status":"downloading"}])";

// The expected slots URL for an already encoded id: model names the router's model and no autoload
// is set, so autoload=false follows, as never_autoload adds it.
std::string slots_of(const std::string& encoded) {
  return kBase + "/slots?model=" + encoded + "&autoload=false";
}

// The metrics and props URLs follow the same rule; only the last path piece differs.
std::string metrics_of(const std::string& encoded) {
  return kBase + "/metrics?model=" + encoded + "&autoload=false";
}

std::string props_of(const std::string& encoded) {
  return kBase + "/props?model=" + encoded + "&autoload=false";
}

// The whole expected response: the header, the fixed fields with the models URL, the list, then
// the groups in the order given; mask_epoch puts EPOCH where the time was.
std::string answer(const std::string& groups) {
  return std::string(testing_support::kJsonHeader) + R"({"ok":true,"source":"query","url":")" +
         kModels + R"(","updated_epoch":EPOCH,)" + kListed + R"(,"groups":[)" + groups + "]}\n";
}

TEST(RouterCall, OneRunForTheListTheSlotsTheCountersAndTheProps) {
  FakeFetcher fetcher;
  fetcher.set(kModels, {200, kList});
  fetcher.set(slots_of("a"), {200, R"([{"id":0,"is_processing":true}])"});
  fetcher.set(slots_of("b%20c"),
              {400, R"({"error":{"code":400,"message":"model is not loaded"}})"});
  // The counter comes out without its llamacpp: prefix, so requests_processing 0 answers
  // {"requests_processing":0}.
  fetcher.set(metrics_of("x"), {200, "llamacpp:requests_processing 0\n"});
  // A failed reply with a JSON error gives its message, "metrics off", as the group's error.
  fetcher.set(metrics_of("y"), {501, R"({"error":{"message":"metrics off"}})"});
  // A body holding nothing but a comment line gives empty metrics rather than an error.
  fetcher.set(metrics_of("z"), {200, "# nothing\n"});
  // Only build_info and endpoint_metrics reach the answer; the unknown "x" is dropped.
  fetcher.set(props_of("a"), {200, R"({"build_info":"b","endpoint_metrics":false,"x":1})"});
  fetcher.set(props_of("x"), {400, R"({"error":{"message":"model is not loaded"}})"});
  // The query is decoded once, so "b%2520c" names the list item "b%20c", whose id decodes to "b c"
  // and is encoded again as b%20c in its URL; "w" has no reply set, so its fetch fails.
  const std::string got = testing_support::run_call(
      routed_router, "action=router&url=" + kBase + "&models=a,b%2520c,q&quiet=x,y,z,w,&props=a,x,",
      slots::Config(), fetcher);
  // Groups come as the lists are given: the named models' slots, then the quiet models' counters,
  // then the props, each list in its own order.
  EXPECT_EQ(
      testing_support::mask_epoch(got),
      answer(R"({"id":"a","url":")" + slots_of("a") +
             R"(","slots":[{"id":0,"is_processing":true}]},)"
             R"({"id":"b c","url":")" +
             slots_of("b%20c") +
             R"(","error":"model is not loaded"},)"
             R"({"id":"x","url":")" +
             metrics_of("x") +
             R"(","metrics":{"requests_processing":0}},)"
             R"({"id":"y","url":")" +
             metrics_of("y") +
             R"(","error":"metrics off"},)"
             R"({"id":"z","url":")" +
             metrics_of("z") +
             R"(","metrics":{}},)"
             R"({"id":"w","url":")" +
             metrics_of("w") + R"(","error":"unable to fetch /metrics from llama.cpp server"},)" +
             R"({"id":"a","url":")" + props_of("a") +
             R"(","props":{"build_info":"b","endpoint_metrics":false}},)" + R"({"id":"x","url":")" +
             props_of("x") + R"(","error":"model is not loaded"})"));
  // "q" has no comma after it: a list cut short loses its last id rather
  // than naming another model.
  const std::vector<std::vector<std::string>> runs = {
      {kModels, slots_of("a"), slots_of("b%20c"), metrics_of("x"), metrics_of("y"), metrics_of("z"),
       metrics_of("w"), props_of("a"), props_of("x")}};
  // One run only: /models first, then the nine model URLs in the order of the groups.
  EXPECT_EQ(fetcher.runs(), runs);
}

// A quiet model that drafts carries its draft counters; one whose draft
// counters are 0 (it does not draft) answers as before.
TEST(RouterCall, AQuietModelThatDraftsCarriesItsDraftCounters) {
  FakeFetcher fetcher;
  fetcher.set(kModels, {200, kList});
  const std::string zero =
      "llamacpp:requests_processing 0\n"
      "llamacpp:spec_decode_num_draft_tokens_total 0\n"
      "llamacpp:spec_decode_num_accepted_tokens_total 0\n";
  // Every draft counter here is 0, so the answer carries requests_processing alone.
  fetcher.set(metrics_of("x"), {200, zero});
  // "d" shows as sleeping in kList and is still asked; its three counters come out as draft_tokens
  // 300, draft_accepted_tokens 60 and drafts 100.
  fetcher.set(metrics_of("d"), {200,
                                "llamacpp:requests_processing 0\n"
                                "llamacpp:spec_decode_num_draft_tokens_total 300\n"
                                "llamacpp:spec_decode_num_accepted_tokens_total 60\n"
                                "llamacpp:spec_decode_num_drafts_total 100\n"});
  const std::string got = testing_support::run_call(
      routed_router, "action=router&url=" + kBase + "&quiet=x,d,", slots::Config(), fetcher);
  EXPECT_EQ(testing_support::mask_epoch(got),
            answer(R"({"id":"x","url":")" + metrics_of("x") +
                   R"(","metrics":{"requests_processing":0}},{"id":"d","url":")" + metrics_of("d") +
                   R"(","metrics":{"requests_processing":0,"draft_tokens":300,)"
                   R"("draft_accepted_tokens":60,"drafts":100}})"));
}

TEST(RouterCall, NamedModelsThatCannotBeAsked) {
  const struct {
    const char* what;
    testing_support::Reply slots;
    const char* group;
  } cases[] = {
      {"no JSON", {200, "<html>"}, R"("error":"unexpected non-JSON response from /slots")"},
      {"no answer",
       {0, "", Outcome::kHung},
       R"("error":"unable to fetch /slots from llama.cpp server")"},
      {"an array and more",
       {200, "[1] [2]"},
       R"("error":"unexpected non-JSON response from /slots")"},
      {"too large",
       {0, "", Outcome::kTooLarge, "answer larger than 8 MiB"},
       R"("error":"answer larger than 8 MiB")"},
      // As the slots call reads it: the array ends at a NUL byte.
      {"an array, a NUL byte and more", {200, std::string("[1]\0 2]", 7)}, R"("slots":[1])"},
  };
  // A fresh fetcher for each case, so no reply or run carries over from the one before.
  for (const auto& c : cases) {
    FakeFetcher fetcher;
    fetcher.set(kModels, {200, kList});
    // Only a's slots differ; the list stays readable, so each failure lands in a's group and not
    // in the answer as a whole.
    fetcher.set(slots_of("a"), c.slots);
    const std::string got = testing_support::run_call(
        routed_router, "action=router&url=" + kBase + "&models=a,", slots::Config(), fetcher);
    EXPECT_EQ(testing_support::mask_epoch(got),
              answer(R"({"id":"a","url":")" + slots_of("a") + "\"," + c.group + "}"))
        << c.what;
  }
}

// The list decides the answer: without it there are no groups.
TEST(RouterCall, AListThatCannotBeReadIsTheFailure) {
  const struct {
    int http_code;
    const char* body;
    const char* message;
  } cases[] = {
      {0, "", "unable to fetch /models from llama.cpp server"},
      {200, "nope", "unexpected non-JSON response from /models"},
      {200, R"({"object":"list"})", "no model list in the response from /models"},
      {401, R"({"error":{"message":"Invalid API Key"}})", "Invalid API Key"},
  };
  for (const auto& c : cases) {
    FakeFetcher fetcher;
    // A zero code sets no reply at all, so the list cannot be fetched; every case answers 502 with
    // its message and the models URL.
    if (c.http_code != 0) fetcher.set(kModels, {c.http_code, c.body});
    EXPECT_EQ(testing_support::run_call(routed_router, "action=router&url=" + kBase + "&models=a,",
                                        slots::Config(), fetcher),
              testing_support::error_response("502 Bad Gateway", c.message, kModels))
        << c.message;
  }
}

// Each source asks for at most 64 model endpoints over its three lists:
// more is refused, never cut, and nothing is fetched.
TEST(RouterCall, AtMostSixtyFourModelsOverItsLists) {
  // The query naming the first `count` models, spread over the three lists.
  const auto query = [](int count) {
    std::string lists[3];
    // Model i goes to list i % 3: 65 models give 22 named, 22 quiet and 21 props.
    for (int i = 0; i < count; ++i) lists[i % 3].append("m").append(std::to_string(i)).append(",");
    std::string query = "action=router&url=" + kBase;
    query.append("&models=").append(lists[0]).append("&quiet=").append(lists[1]);
    return query.append("&props=").append(lists[2]);
  };
  FakeFetcher over;
  EXPECT_EQ(testing_support::run_call(routed_router, query(65), slots::Config(), over),
            testing_support::error_response("400 Bad Request",
                                            "more than 64 models asked of one server", kModels));
  // Refused before any fetch: not even /models is asked.
  EXPECT_EQ(over.runs(), (std::vector<std::vector<std::string>>{}));

  FakeFetcher within;
  within.set(kModels, {200, kList});
  // 64 models split 22, 21 and 21; the answer itself is not checked here, only what was fetched.
  testing_support::run_call(routed_router, query(64), slots::Config(), within);
  ASSERT_EQ(within.runs().size(), 1u);
  // The list and the 64 model URLs, all in one run.
  EXPECT_EQ(within.runs()[0].size(), 65u);
}

}  // namespace
