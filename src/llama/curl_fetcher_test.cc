#include "llama/curl_fetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::string_view kBoundary = "0123456789abcdef0123456789abcdef";

// The line curl writes after a transfer, as transfer_format asks for it.
std::string line(const std::string& counts) {
  return "\n" + std::string(kBoundary) + " " + counts + "\n";
}

struct Expected {
  slots::Outcome outcome;
  int http_code;
  std::string body;
};

constexpr slots::Outcome kAnswered = slots::Outcome::kAnswered;
constexpr slots::Outcome kFailed = slots::Outcome::kFailed;

// curl's exit codes are read here and nowhere else.
TEST(CurlOutcome, WhatEachExitCodeSays) {
  const struct {
    int code;
    slots::Outcome outcome;
  } cases[] = {
      {0, kAnswered},
      {6, slots::Outcome::kDown},  // no such host
      {7, slots::Outcome::kDown},  // no connection
      {28, slots::Outcome::kHung},
      {63, slots::Outcome::kTooLarge},  // over max-filesize
      {18, kFailed},                    // cut off in the middle
      {23, kFailed},                    // could not write the body
      {35, kFailed},                    // TLS handshake
      {-1, kFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(slots::curl_outcome(c.code), c.outcome) << c.code;
}

TEST(SplitTransfers, FindsEachBodyByItsLineAndSize) {
  const std::string props = R"({"total_slots":2})";
  const std::string metrics = "llamacpp:requests_processing 1\n";
  // A body is handed on without its trailing white space.
  const std::string metrics_kept = "llamacpp:requests_processing 1";
  const std::string b(kBoundary);
  const struct {
    const char* what;
    std::string output;
    std::vector<Expected> expected;
  } cases[] = {
      {"both answered",
       props + line("17 200 0") + metrics + line("31 200 0"),
       {{kAnswered, 200, props}, {kAnswered, 200, metrics_kept}}},
      {"an error status still carries its body",
       props + line("17 200 0") + "nope" + line("4 501 0"),
       {{kAnswered, 200, props}, {kAnswered, 501, "nope"}}},
      {"an empty body",
       line("0 204 0") + metrics + line("31 200 0"),
       {{kAnswered, 204, ""}, {kAnswered, 200, metrics_kept}}},
      {"a curl without %{exitcode}",
       props + line("17 200 ") + metrics + line("31 200 "),
       {{kAnswered, 200, props}, {kAnswered, 200, metrics_kept}}},
      {"no connection",
       line("0 000 7") + line("0 000 28"),
       {{slots::Outcome::kDown, 0, ""}, {slots::Outcome::kHung, 0, ""}}},
      {"cut off in the middle of the body (curl's code 18)",
       "{\"tot" + line("5 200 18") + metrics + line("31 200 0"),
       {{kFailed, 0, ""}, {kAnswered, 200, metrics_kept}}},
      {"a size that does not match",
       props + line("18 200 0") + metrics + line("31 200 0"),
       {{kFailed, 0, ""}, {kAnswered, 200, metrics_kept}}},
      {"a line that does not parse",
       props + line("17 2x0 0") + metrics + line("31 200 0"),
       {{kFailed, 0, ""}, {kAnswered, 200, metrics_kept}}},
      {"the last line missing",
       props + line("17 200 0") + metrics,
       {{kAnswered, 200, props}, {kFailed, 0, ""}}},
      {"no line at all", props, {{kFailed, 0, ""}, {kFailed, 0, ""}}},
      {"the last line cut short",
       props + line("17 200 0") + metrics + "\n" + b + " 31 2",
       {{kAnswered, 200, props}, {kFailed, 0, ""}}},
      // The boundary is only a line's start when a line feed comes before it
      // and a blank after it; anything else in a body is body.
      {"the boundary inside a body",
       b + " 1 200 0\n" + line("41 200 0") + "\n" + b + "x" + line("34 200 0"),
       {{kAnswered, 200, b + " 1 200 0"}, {kAnswered, 200, "\n" + b + "x"}}},
  };
  for (const auto& c : cases) {
    const std::vector<slots::Fetched> got = slots::split_transfers(c.output, kBoundary, 2);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].outcome, c.expected[i].outcome) << c.what << ", transfer " << i;
      EXPECT_EQ(got[i].http_status, c.expected[i].http_code) << c.what << ", transfer " << i;
      EXPECT_EQ(got[i].body, c.expected[i].body) << c.what << ", transfer " << i;
    }
  }
}

}  // namespace

namespace {

// How a transfer of the run at once ended, from curl's line: which endpoint
// (the file's last part), and how far it got.
TEST(ParallelLine, ReadsTheLineAndTellsHowFarTheTransferGot) {
  const struct {
    const char* line;
    bool parses;
    std::size_t index;
    std::uint64_t size;
    std::size_t body;  // bytes in the file
    slots::Outcome outcome;
    const char* failure = "";
  } cases[] = {
      {"200 0 0.000120 17 /tmp/slots.ab/3", true, 3, 17, 17, kAnswered},
      {"503 0 0.000120 5 /tmp/x y/0", true, 0, 5, 5, kAnswered},
      {"000 7 0.000000 0 /tmp/slots.ab/1", true, 1, 0, 0, slots::Outcome::kDown},
      {"000 6 0.000000 0 C:\\Temp\\slots-1\\12", true, 12, 0, 0, slots::Outcome::kDown},
      {"000 28 0.000000 0 /t/2", true, 2, 0, 0, slots::Outcome::kDown},
      {"000 28 0.000213 0 /t/2", true, 2, 0, 0, slots::Outcome::kHung},
      {"200 28 0.000213 40 /t/2", true, 2, 40, 40, slots::Outcome::kHung},
      {"200 18 0.000213 40 /t/2", true, 2, 40, 40, kFailed},
      // A curl before 7.75 says nothing of errors: the counts tell.
      {"200  0.000213 4 /t/5", true, 5, 4, 4, kAnswered},
      {"000  0.000213 0 /t/5", true, 5, 0, 0, slots::Outcome::kHung},
      {"000  0.000000 0 /t/5", true, 5, 0, 0, slots::Outcome::kDown},
      // A body that did not reach its file whole.
      {"200 0 0.0001 17 /t/3", true, 3, 17, 9, kFailed},
      // Over the run's limit of 1 KiB an answer: one without a declared
      // length stopped by the failed write, one refused for its length.
      {"200 23 0.0001 1100 /t/4", true, 4, 1100, 1025, slots::Outcome::kTooLarge,
       "answer larger than 1 KiB"},
      {"200 63 0.0001 0 /t/4", true, 4, 0, 0, slots::Outcome::kTooLarge,
       "answer larger than 1 KiB"},
      {"200 0 0.0001 1024 /t/4", true, 4, 1024, 1024, kAnswered},
      {"200 0 0.0001 17", false, 0, 0, 0, kFailed},
      {"2x0 0 0.0001 17 /t/3", false, 0, 0, 0, kFailed},
      {"200 0 0.0001 17 /t/x", false, 0, 0, 0, kFailed},
  };
  for (const auto& c : cases) {
    slots::ParallelLine line;
    ASSERT_EQ(slots::read_parallel_line(c.line, &line), c.parses) << c.line;
    if (!c.parses) continue;
    EXPECT_EQ(line.index, c.index) << c.line;
    EXPECT_EQ(line.size, c.size) << c.line;
    const slots::Fetched t =
        slots::transfer_of(line, std::string(c.body, 'x'), c.body == line.size, 1024);
    EXPECT_EQ(t.outcome, c.outcome) << c.line;
    EXPECT_EQ(t.failure, c.failure) << c.line;
    EXPECT_EQ(t.body.size(), t.answered() ? c.body : 0u) << c.line;
  }
}

// The run's configuration: each endpoint its own file, time and line, the
// key of its origin with it alone, values quoted as curl reads them.
TEST(ParallelConfig, EachEndpointWithItsOwnKey) {
  const std::string config = slots::parallel_config(
      {"http://a:1/slots", "http://b:2/props?model=x&autoload=false"}, "C:\\T\\s \"1\"",
      std::chrono::milliseconds(1500), 4096, "http://a:1=k\\e\"y");
  const std::string sep(1, platform::kPathSep == '\\' ? '\\' : '/');
  const std::string line =
      "write-out = \"%{http_code} %{exitcode} %{time_pretransfer} "
      "%{size_download} %{filename_effective}\\n\"\n";
  const std::string folder = "C:\\\\T\\\\s \\\"1\\\"" + (sep == "\\" ? std::string("\\\\") : sep);
  EXPECT_EQ(config,
            "parallel\nparallel-immediate\nparallel-max = 256\n"
            "url = \"http://a:1/slots\"\noutput = \"" +
                folder +
                "0\"\n"
                "max-time = 1.500\nmax-filesize = 4096\ninsecure\n" +
                line +
                "header = \"Authorization: Bearer k\\\\e\\\"y\"\n"
                "next\n"
                "url = \"http://b:2/props?model=x&autoload=false\"\noutput = \"" +
                folder + "1\"\nmax-time = 1.500\nmax-filesize = 4096\ninsecure\n" + line);
}

}  // namespace
