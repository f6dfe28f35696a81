// The overview call through a stand-in curl that answers each URL from a
// folder (by host and last path segment, "!down" and "!hung" standing for a
// refused connection and a server that never answers): the whole answer
// byte for byte, and what curl is asked. Runs under Wine too; the real curl
// and real servers are in overview_http_test.cc.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace testing_support;

TEST(Overview, EverySourceFromOneRunOfCurl) {
  TempDir dir;
  install_stand_in(dir.path() / "bin", "curl");
  write_file(dir.path() / "pages" / "a_slots", R"([{"id":0,"is_processing":true}])");
  write_file(dir.path() / "pages" / "a_metrics", "llamacpp:requests_deferred 1\n");
  write_file(dir.path() / "pages" / "b_props", "!down");
  write_file(dir.path() / "pages" / "c_slots", "!hung");
  write_file(dir.path() / "pages" / "t_props", R"({"build_info":"b1","is_sleeping":true})");
  write_file(dir.path() / "sessions" / "web" / "slots.json", R"({"slots":[]})");
  const Env env = {{"PATH", dir.str("bin")},
                   {"QUERY_STRING", "action=overview&s.a=full&s.b=props&s.c=slots&url=http://t:4"},
                   {"QV_LLAMA_SERVERS", "a=http://a:1 b=http://b:2 c=http://c:3"},
                   {"QV_LLAMA_API_KEYS", "http://c:3=key-of-c"},
                   {"QV_SESSIONS_DIR", dir.str("sessions")},
                   {"VELUNORA_TMUX_BIN", dir.str("no-tool")},
                   {"STAND_IN_PAGES", dir.str("pages")},
                   {"STAND_IN_ARGV", dir.str("argv")},
                   {"STAND_IN_STDIN", dir.str("stdin")}};
  EXPECT_EQ(mask_epochs(run_slots(env).out),
            std::string(kJsonHeader) +
                R"({"ok":true,"updated_epoch":EPOCH,"sources":[)"
                R"({"kind":"server","name":"a","mode":"full","answer":{"ok":true,)"
                R"("source":"query","url":"http://a:1/slots","updated_epoch":EPOCH,)"
                R"("slots":[{"id":0,"is_processing":true}],"metrics":{"requests_deferred":1}}},)"
                R"({"kind":"server","name":"b","mode":"props","reach":"down","answer":)"
                R"({"ok":false,"error":"unable to fetch /props from llama.cpp server",)"
                R"("url":"http://b:2/props"}},)"
                R"({"kind":"server","name":"c","mode":"slots","reach":"hung","answer":)"
                R"({"ok":false,"error":"unable to fetch /slots from llama.cpp server",)"
                R"("url":"http://c:3/slots"}},)"
                R"({"kind":"address","url":"http://t:4","mode":"props","answer":{"ok":true,)"
                R"("source":"query","url":"http://t:4/props","updated_epoch":EPOCH,)"
                R"("props":{"is_sleeping":true,"build_info":"b1"}}},)"
                R"({"kind":"session","name":"web","answer":{"slots":[]}}]})"
                "\n");
  // One run of curl, told everything on its standard input: the key of c's
  // origin goes with c's transfer alone, and on no command line.
  EXPECT_EQ(read_file(dir.path() / "argv"), "-s\n-K\n-\n");
  const std::string config = read_file(dir.path() / "stdin");
  EXPECT_EQ(config.find("url = \""), config.find("url = \"http://a:1/slots\""));
  EXPECT_NE(config.find("url = \"http://c:3/slots\"\n"), std::string::npos);
  EXPECT_EQ(config.find("key-of-c"), config.rfind("key-of-c"));
  EXPECT_GT(config.find("header = \"Authorization: Bearer key-of-c\"\n"),
            config.find("url = \"http://c:3/slots\""));
}

}  // namespace
