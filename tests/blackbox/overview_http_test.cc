// The overview call against local HTTP servers, fetched by the real curl in
// one run: servers that take the connection and never answer cost the call
// its one second and hold back none of the others; a refused port is down;
// each server's key goes to that server alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "http_server.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

RunResult overview(const std::string& servers, const std::string& query, Env extra = {}) {
  const char* path = std::getenv("PATH");
  Env env = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
             {"QUERY_STRING", std::string("action=overview&") + query},
             {"QV_LLAMA_SERVERS", servers}};
  env.insert(extra.begin(), extra.end());
  return run_program(SLOTS_EXE, env, {}, std::chrono::seconds(30));
}

// True when the answer holds `part`.
bool holds(const std::string& out, const std::string& part) {
  return out.find(part) != std::string::npos;
}

TEST(OverviewOverHttp, TwelveHungServersHoldNoOtherBack) {
  std::vector<std::unique_ptr<HttpServer>> hung;
  std::string servers;
  std::string query;
  for (int i = 0; i < 12; ++i) {
    hung.push_back(std::make_unique<HttpServer>());
    hung.back()->route("/slots", {200, "application/json", "", true});
    const std::string name = std::string("h") + std::to_string(i);
    servers += name + "=" + hung.back()->base() + " ";
    query += "s." + name + "=slots&";
  }
  HttpServer live;
  live.route("/slots", {200, "application/json", R"([{"id":0,"is_processing":true}])"});
  int closed_port = 0;
  { closed_port = HttpServer().port(); }
  servers +=
      std::string("live=") + live.base() + " down=http://127.0.0.1:" + std::to_string(closed_port);
  query += "s.live=slots&s.down=slots";

  const auto start = Clock::now();
  const RunResult result = overview(servers, query);
  const auto took = Clock::now() - start;
  // One second for every transfer at once, whatever the number of servers
  // that say nothing; one after the other it would be twelve.
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  const std::string& out = result.out;
  EXPECT_TRUE(holds(out, R"({"kind":"server","name":"live","mode":"slots","answer":{"ok":true,)"))
      << out;
  EXPECT_TRUE(holds(out, R"("slots":[{"id":0,"is_processing":true}]})")) << out;
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(holds(out, std::string(R"({"kind":"server","name":"h)") + std::to_string(i) +
                               R"(","mode":"slots","reach":"hung",)"))
        << i;
  }
  EXPECT_TRUE(holds(out, R"({"kind":"server","name":"down","mode":"slots","reach":"down",)"))
      << out;
}

// A server whose /props answers but whose /slots never does is hung when its
// slots are asked, and answers when its props are.
TEST(OverviewOverHttp, HungIsWhatThePollAskedThatDidNotAnswer) {
  HttpServer half;
  half.route("/props", {200, "application/json", R"({"build_info":"b1","is_sleeping":false})"});
  HttpServer stuck;
  stuck.route("/slots", {200, "application/json", "", true});
  const std::string out =
      overview(std::string("a=") + half.base() + " b=" + stuck.base(), "s.a=props&s.b=slots").out;
  EXPECT_TRUE(holds(out, R"({"kind":"server","name":"a","mode":"props","answer":{"ok":true,)"))
      << out;
  EXPECT_TRUE(holds(out, R"({"kind":"server","name":"b","mode":"slots","reach":"hung",)")) << out;
}

// One run fetches every server, but a key reaches its own origin alone.
TEST(OverviewOverHttp, EachKeyToItsOwnServer) {
  HttpServer keyed;
  keyed.route("/slots", {200, "application/json", "[]"});
  HttpServer plain;
  plain.route("/slots", {200, "application/json", "[]"});
  overview(std::string("k=") + keyed.base() + " p=" + plain.base(), "s.k=slots&s.p=slots",
           {{"QV_LLAMA_API_KEYS", keyed.base() + "=s3cr\"et"}});
  ASSERT_EQ(keyed.heads().size(), 1u);
  ASSERT_EQ(plain.heads().size(), 1u);
  EXPECT_NE(keyed.heads()[0].find("Authorization: Bearer s3cr\"et\r\n"), std::string::npos)
      << keyed.heads()[0];
  EXPECT_EQ(plain.heads()[0].find("Authorization"), std::string::npos) << plain.heads()[0];
}

}  // namespace
