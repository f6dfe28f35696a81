// The overview call through a stand-in curl that answers each URL from a
// folder (by host and last path segment, "!down" and "!hung" standing for a
// refused connection and a server that never answers): the whole answer
// byte for byte, and what curl is asked. Runs under Wine too; the real curl
// and real servers are in overview_http_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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
  // One run of curl, told everything on its standard input (and nothing by
  // a ~/.curlrc): the key of c's origin goes with c's transfer alone, and on
  // no command line.
  EXPECT_EQ(read_file(dir.path() / "argv"), "-q\n-s\n-K\n-\n");
  const std::string config = read_file(dir.path() / "stdin");
  EXPECT_EQ(config.find("url = \""), config.find("url = \"http://a:1/slots\""));
  EXPECT_NE(config.find("url = \"http://c:3/slots\"\n"), std::string::npos);
  EXPECT_EQ(config.find("key-of-c"), config.rfind("key-of-c"));
  EXPECT_GT(config.find("header = \"Authorization: Bearer key-of-c\"\n"),
            config.find("url = \"http://c:3/slots\""));
}

}  // namespace

namespace {

// The name the program gives its private folders, with `tail` for the part
// drawn at random.
std::string private_name(const std::string& tail) {
#ifdef _WIN32
  return "slots-" + tail;
#else
  return "slots." + tail.substr(0, 6);
#endif
}

// Where the program makes its private folders: the user's temporary folder
// (TMP) on Windows; on POSIX the memory file system, where there is one.
fs::path private_base(const fs::path& tmp) {
#ifdef _WIN32
  return tmp;
#else
  return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : tmp;
#endif
}

}  // namespace

// A run killed outright (SIGKILL, or TerminateProcess on Windows) cannot
// remove its private folder; the next run that makes one removes such
// leftovers once they are an hour old, and touches nothing else.
TEST(Overview, RemovesThePrivateFoldersOfKilledRunsAndLeavesNoneOfItsOwn) {
  TempDir dir;
  install_stand_in(dir.path() / "bin", "curl");
  write_file(dir.path() / "pages" / "a_slots", R"([{"id":0,"is_processing":false}])");
  const fs::path tmp = dir.path() / "tmp";
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  struct Leftover {
    std::string name;
    std::string file;
    std::int64_t age;
    bool stays;
  };
  // Names no other run has: the folder may be shared with other programs.
  std::random_device random;
  char tag[8];
  std::snprintf(tag, sizeof tag, "%04x", static_cast<unsigned>(random() % 65536));
  const Leftover leftovers[] = {
      {private_name(tag + std::string("dead")), "0", 7200, false},  // a killed run's
      {private_name(tag + std::string("beef")), "3", 60, true},     // perhaps a run under way
      {private_name(tag + std::string("cafe")), "notes.txt", 7200, true},  // not what a run writes
      {"slots-other-" + std::string(tag), "0", 7200, true},  // not a private folder's name
  };
  const fs::path base = private_base(tmp);
  for (const Leftover& leftover : leftovers) {
    const fs::path folder = base / leftover.name;
    write_file(folder / leftover.file, "{}");
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    set_mtime(folder, now - leftover.age);
  }
  const std::string tmp_path = dir.str("tmp");
  const Env env = {{"PATH", dir.str("bin")},
                   {"QUERY_STRING", "action=overview&s.a=slots"},
                   {"QV_LLAMA_SERVERS", "a=http://a:1"},
                   {"VELUNORA_TMUX_BIN", dir.str("no-tool")},
                   {"STAND_IN_PAGES", dir.str("pages")},
                   {"TMPDIR", tmp_path},
                   {"TMP", tmp_path},
                   {"TEMP", tmp_path}};
  const std::string out = run_slots(env).out;
  EXPECT_NE(out.find(R"("slots":[{"id":0,"is_processing":false}])"), std::string::npos) << out;

  // Of the leftovers, only the killed run's is gone; and the run left no
  // folder of its own (one named like ours, new since the run began).
  std::vector<std::string> left;
  std::vector<std::string> expected;
  for (const Leftover& leftover : leftovers) {
    if (fs::exists(base / leftover.name)) left.push_back(leftover.name);
    if (leftover.stays) expected.push_back(leftover.name);
  }
  EXPECT_EQ(left, expected);
  std::error_code ec;
  for (const Leftover& leftover : leftovers) fs::remove_all(base / leftover.name, ec);
  if (base == tmp) {
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}
