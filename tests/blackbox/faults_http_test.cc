// Faults that need this system's own processes and permissions, and HTTP
// servers of the test's own fetched by the real curl: a server that sends far more than is ever
// kept, one that trickles without end, and multiplexer tools that are not
// programs or leave their output open after they end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness.h"
#include "http_server.h"
#include "platform/platform.h"

namespace {

using namespace testing_support;

constexpr std::string_view kUnable = "unable to fetch /slots from llama.cpp server";

// Peak memory allowed to the program and its curl while 20 MiB come in. With
// the capture bounded they peak near 11 MiB (28 to 37 MiB built with the
// address sanitizer, whose quarantine keeps freed blocks); holding the whole
// answer would take 22 MiB (over 44).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKiB = 42 * 1024;
#else
constexpr long kPeakLimitKiB = 16 * 1024;
#endif

Env with_path(Env env) {
  const char* path = std::getenv("PATH");
  env["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
  return env;
}

using Clock = std::chrono::steady_clock;

// Peak resident memory, in KiB, of this process and of the largest process
// it waited for (with the processes that one waited for: curl under the
// program). A child started from this process begins with this process's own
// peak, so the children's figure means something only while that is low.
long peak_kib(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_maxrss;
}

// Serves one connection on 127.0.0.1 from a thread: reads the request head,
// then hands the socket to `answer`. Gives up after 20 s without a client.
class OneShotServer {
 public:
  explicit OneShotServer(std::function<void(int fd, const std::atomic<bool>& stop)> answer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    thread_ = std::thread([this, answer] {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 20000) <= 0) return;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      answer(fd, stop_);
      ::close(fd);
    });
  }
  ~OneShotServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  OneShotServer(const OneShotServer&) = delete;
  OneShotServer& operator=(const OneShotServer&) = delete;

  const std::string& url() const { return url_; }

 private:
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool send_text(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// 20 MiB of one JSON array, streamed: far more than the 8 MiB the program
// ever keeps. curl meets a closed pipe once the capture is full and fails, so
// the answer is the 502; what matters is that it comes, soon, from processes
// that never held the whole answer.
TEST(ServerFaults, TwentyMebibytes) {
  constexpr std::size_t kTotal = 20u << 20;
  OneShotServer server([](int fd, const std::atomic<bool>& stop) {
    if (!send_text(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(kTotal) + "\r\nConnection: close\r\n\r\n[")) {
      return;
    }
    std::string chunk;
    while (chunk.size() < 65536) chunk += "{\"id\":0,\"n\":1},";
    for (std::size_t sent = 1; sent + chunk.size() < kTotal && !stop; sent += chunk.size()) {
      if (!send_text(fd, chunk)) return;
    }
  });
  const std::string url = server.url();

  const auto start = Clock::now();
  const RunResult result = run_slots(with_path({{"QUERY_STRING", "action=slots&url=" + url}}));
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.out, error_response("502 Bad Gateway", kUnable, url + "/slots"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_LT(took, std::chrono::seconds(8));
  if (peak_kib(RUSAGE_SELF) < kPeakLimitKiB) {
    EXPECT_LT(peak_kib(RUSAGE_CHILDREN), kPeakLimitKiB);
  } else {
    std::cout << "peak memory not checked: this test process itself peaked at "
              << peak_kib(RUSAGE_SELF) << " KiB (run the test alone)\n";
  }
}

// A server that sends its headers and then one byte at a time, never
// finishing: curl's 4-second limit ends the transfer and the answer is the
// 502, well within the bound.
TEST(ServerFaults, EndlessTrickle) {
  OneShotServer server([](int fd, const std::atomic<bool>& stop) {
    bool open = send_text(
        fd,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n[");
    for (int i = 0; open && !stop && i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      open = send_text(fd, "0");
    }
  });
  const std::string url = server.url();

  const auto begin = Clock::now();
  const RunResult result = run_slots(with_path({{"QUERY_STRING", "action=slots&url=" + url}}));
  const auto took = Clock::now() - begin;
  EXPECT_EQ(result.out, error_response("502 Bad Gateway", kUnable, url + "/slots"));
  EXPECT_LT(took, std::chrono::seconds(8));
}

// A CGI host turns a request header "Proxy: ..." into HTTP_PROXY in the
// program's environment, which curl inherits. curl must not take it for its
// proxy setting, or any caller could route the fetch (and see the answer)
// through a server of their choosing.
TEST(ServerFaults, ProxyHeaderIsNoProxySetting) {
  HttpServer server;
  server.route("/slots", {200, "application/json", "[]"});
  HttpServer proxy;
  const RunResult result = run_slots(with_path(
      {{"QUERY_STRING", "action=slots&url=" + server.base()}, {"HTTP_PROXY", proxy.base()}}));
  EXPECT_EQ(mask_epoch(result.out),
            std::string(kJsonHeader) + "{\"ok\":true,\"source\":\"query\",\"url\":\"" +
                server.base() + "/slots\",\"updated_epoch\":EPOCH,\"slots\":[]}\n");
  EXPECT_EQ(proxy.requests().size(), 0u);
}

// The sessions call falls back to the first root whenever the tool does not
// give a listing; these tools never do.
class ToolProcessFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "root" / "alpha");
    write_file(dir_.path() / "tree" / ".velunora" / "sessions" / "s" / "slots.json", "[]");
    listing_ =
        "{\"sessions\":[{\"name\":\"listed\",\"worktree\":" + json_string(dir_.str("tree")) + "}]}";
  }

  RunResult call(const std::string& tool, const std::string& query = "action=sessions") const {
    return run_slots(with_path({{"QUERY_STRING", query},
                                {"QV_SESSIONS_DIR", dir_.str("root")},
                                {"VELUNORA_TMUX_BIN", tool},
                                {"STAND_IN_STDOUT", dir_.str("listing")}}));
  }

  std::string fallback() const {
    return std::string(kJsonHeader) +
           "{\"ok\":true,\"sessions\":[{\"name\":\"alpha\",\"sid\":\"alpha\",\"has_slots\":false}]}"
           "\n";
  }

  TempDir dir_;
  std::string listing_;
};

// A real program without the permission to run it, and a text of commands
// marked as a program but naming no interpreter: neither is run, and above
// all no command interpreter is asked to make sense of the second.
TEST_F(ToolProcessFaults, ToolThatIsNotAProgram) {
  write_file(dir_.path() / "listing", listing_);
  const std::string good = install_stand_in(dir_.path() / "bin", "tool");
  EXPECT_NE(call(good).out, fallback()) << "the stand-in lists a session when it runs";

  const std::string not_executable = install_stand_in(dir_.path() / "bin", "not-executable");
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path script = dir_.path() / "bin" / "script";
  const fs::path marker = dir_.path() / "interpreted";
  write_file(script, "echo '" + listing_ + "'\ntouch '" + marker.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);

  for (const std::string& tool : {not_executable, script.string()}) {
    EXPECT_EQ(call(tool).out, fallback()) << tool;
    EXPECT_EQ(call(tool, "action=slots&id=listed").out,
              error_response("404 Not Found", "session not found on this node"))
        << tool;
  }
  EXPECT_FALSE(fs::exists(marker)) << "a command interpreter ran the tool's text";
}

// A tool that prints its listing and ends at once, but leaves a process of
// its own behind that holds its output open: the output never ends, so the
// run is cut at the tool's 10-second limit and counts as nothing. The request
// ends all the same, within a wide margin.
TEST_F(ToolProcessFaults, ToolThatLeavesItsOutputOpen) {
  const fs::path tool = dir_.path() / "bin" / "forking-tool";
  const fs::path child = dir_.path() / "child.pid";
  write_file(tool, "#!/bin/sh\nprintf '%s' '" + listing_ + "'\nsleep 30 &\necho $! >'" +
                       child.string() + "'\nexit 0\n");
  fs::permissions(tool, fs::perms::owner_all);

  const auto start = Clock::now();
  const RunResult result = call(tool.string());
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.out, fallback());
  EXPECT_LT(took, std::chrono::seconds(25));
  // What the tool started, known by its process id, was killed with it at
  // the limit: it is gone, or a zombie not yet collected, or its id now
  // belongs to another program.
  const std::string pid = read_file(child);
  ASSERT_FALSE(pid.empty()) << "the tool did not start its child";
  const fs::path proc = fs::path("/proc") / pid.substr(0, pid.find('\n'));
  const std::string stat = read_file(proc / "stat");
  const std::size_t state = stat.rfind(") ");
  const std::string command = std::string("sleep") + '\0' + "30" + '\0';
  const bool alive = state != std::string::npos && stat.compare(state + 2, 1, "Z") != 0 &&
                     read_file(proc / "cmdline") == command;
  EXPECT_FALSE(alive) << "the tool's own child outlived the request: " << stat;
}

// A session whose slots.json is a named pipe nobody writes to. Opened like a
// file, it would wait for a writer for ever, and the request with it: one
// stuck process per request, for anyone who asks for that id. It gets the 404
// that a file which cannot be read gets, at once; the run is bounded here.
TEST(FileFaults, SlotsFileThatIsANamedPipe) {
  TempDir dir;
  fs::create_directories(dir.path() / "root" / "web");
  ASSERT_EQ(::mkfifo((dir.path() / "root" / "web" / "slots.json").c_str(), 0644), 0);

  const RunResult result = run_program(SLOTS_EXE,
                                       {{"QUERY_STRING", "action=slots&id=web"},
                                        {"QV_SESSIONS_DIR", dir.str("root")},
                                        {"VELUNORA_TMUX_BIN", dir.str("absent")}},
                                       {}, std::chrono::seconds(15));
  EXPECT_FALSE(result.timed_out) << "the request did not end";
  EXPECT_EQ(result.out, error_response("404 Not Found",
                                       "no slots.json for this session (not using llama.cpp slots "
                                       "publisher)"));
}

}  // namespace

// A host that closes the program's standard output early (the client went
// away mid-answer) must not end it with SIGPIPE: the exit status is 0 on
// every path. 8.5 MB of slots.json, read 10 bytes deep.
TEST(OutputFaults, ReaderGoneMidAnswer) {
  TempDir dir;
  write_file(dir.path() / "root" / "web" / "slots.json",
             "{\"slots\":[" + std::string(8500000, ' ') + "]}");
  const std::vector<std::string> env = {"QUERY_STRING=action=slots&id=web",
                                        "QV_SESSIONS_DIR=" + dir.str("root"),
                                        "VELUNORA_TMUX_BIN=" + dir.str("absent")};
  platform::ChildProcess child;
  ASSERT_TRUE(child.start({SLOTS_EXE}, &env, std::chrono::seconds(15)));
  char head[10];
  EXPECT_EQ(child.read(head, sizeof head), sizeof head);
  // finish() closes the read end first, then waits.
  EXPECT_EQ(child.finish(), 0);
  EXPECT_FALSE(child.timed_out());
}
