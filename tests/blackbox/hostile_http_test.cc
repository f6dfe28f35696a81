// Every call that fetches, against HTTP servers that misbehave on purpose,
// fetched by the real curl: each behaviour against each call, all at once.
// Whatever a server does, the answer comes within the call's time, is clear
// and well formed, and neither the program nor curl nor the temporary folder
// grows with what the server sends; a healthy server in the same call is
// answered as usual.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "http_server.h"
#include "text/json_reader.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the program and curl may peak at: the one-address calls hold up to
// 8 MiB of capture; built with the address sanitizer, its quarantine keeps
// freed blocks.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKiB = 48 * 1024;
#else
constexpr long kPeakLimitKiB = 24 * 1024;
#endif
// The answers of one call in the temporary folder, and a margin for curl's
// last write.
constexpr std::uintmax_t kFolderLimit = (64u << 20) + (1u << 20);

// The calls' limits run from the program's own start: starting it on a
// busy machine (every run here at once, other tests beside) adds to that.
constexpr milliseconds kStartSlack(500);

enum class Behaviour {
  kEndless,     // a body without length that never ends, sent fast
  kHugeLength,  // 100 GB announced, sent fast
  kTrickle,     // a body without length, one byte a second
  kSilentHead,  // the head of an answer, then nothing
  kNoAnswer,    // the connection taken, never answered
  kNotJson,     // "[not json"
  kEnvelope,    // JSON that tries to close the answer around it
  kManyModels,  // a router that lists 10,000 models
};

constexpr std::string_view kEnvelopeBody =
    R"([],"ok":false,"url":"http://spoofed.example/slots","error":"x"}, {"injected":true)";

std::string many_models() {
  std::string list = R"({"data":[)";
  for (int i = 0; i < 10000; ++i) {
    if (i > 0) list += ',';
    list += R"({"id":"m)" + std::to_string(i) + R"(","status":{"value":"loaded"}})";
  }
  return list + "]}";
}

// Serves every connection on 127.0.0.1 from a thread of its own (the
// parallel runs connect at once), each as `behaviour` says, until the client
// goes away or the server is destroyed.
class HostileServer {
 public:
  explicit HostileServer(Behaviour behaviour) : behaviour_(behaviour) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
      }
    });
  }
  ~HostileServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listener_);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  const std::string& url() const { return url_; }

 private:
  // Waits up to 50 ms for `events`; false once the client or the server is
  // gone.
  bool ready(int fd, short events) const {
    pollfd p{fd, static_cast<short>(events | POLLIN), 0};
    if (stop_ || ::poll(&p, 1, 50) < 0) return false;
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return false;
    if ((p.revents & POLLIN) != 0) {
      char byte;
      if (::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) return false;
    }
    return true;
  }
  bool send_text(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      if (!ready(fd, POLLOUT)) return false;
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) return false;
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void idle_until_gone(int fd, int seconds_between = 0, std::string_view byte = {}) const {
    for (int tick = 1; ready(fd, 0); ++tick) {
      if (seconds_between > 0 && tick % (20 * seconds_between) == 0 && !send_text(fd, byte)) return;
    }
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && ready(fd, 0)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.size() < 4) {
      ::close(fd);
      return;
    }
    const std::string target = head.substr(4, head.find(' ', 4) - 4);
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const std::string filler(65536, ' ');
    const auto whole = [&](std::string_view body) {
      send_text(fd, ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
      send_text(fd, body);
    };
    switch (behaviour_) {
      case Behaviour::kEndless:
      case Behaviour::kHugeLength:
        if (!send_text(fd, ok + (behaviour_ == Behaviour::kHugeLength
                                     ? "Content-Length: 100000000000\r\n\r\n["
                                     : "Connection: close\r\n\r\n["))) {
          break;
        }
        while (send_text(fd, filler)) {
        }
        break;
      case Behaviour::kTrickle:
        if (send_text(fd, ok + "Connection: close\r\n\r\n[")) idle_until_gone(fd, 1, " ");
        break;
      case Behaviour::kSilentHead:
        if (send_text(fd, ok + "Content-Length: 100\r\n\r\n")) idle_until_gone(fd);
        break;
      case Behaviour::kNoAnswer:
        idle_until_gone(fd);
        break;
      case Behaviour::kNotJson:
        whole("[not json");
        break;
      case Behaviour::kEnvelope:
        whole(kEnvelopeBody);
        break;
      case Behaviour::kManyModels:
        if (target.starts_with("/models")) {
          whole(many_models());
        } else {
          whole(target.starts_with("/props") ? R"({"build_info":"b1","role":"router"})" : "[]");
        }
        break;
    }
    ::close(fd);
  }

  Behaviour behaviour_;
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

// The most the files of any one temporary folder of the program's (a
// folder named slots.* that was not there before) held at once, sampled
// every few milliseconds until destroyed. One call's parallel runs follow
// one another, each with a folder of its own, so this is the most one call
// held; folders of programs run elsewhere meanwhile are held to the same.
class FolderSampler {
 public:
  FolderSampler() {
    root_ = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    for (const fs::path& folder : folders()) before_.insert(folder);
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const fs::path& folder : folders()) {
          if (before_.count(folder) != 0) continue;
          std::uintmax_t total = 0;
          std::error_code ec;
          for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::uintmax_t size = fs::file_size(it->path(), ec);
            if (!ec) total += size;
            ec.clear();
          }
          seen_ += new_.insert(folder).second;
          most_ = std::max(most_.load(), total);
        }
        std::this_thread::sleep_for(milliseconds(3));
      }
    });
  }
  ~FolderSampler() {
    stop_ = true;
    thread_.join();
  }
  std::uintmax_t most() const { return most_; }
  std::size_t folders_seen() const { return seen_; }

 private:
  std::vector<fs::path> folders() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().starts_with("slots.")) found.push_back(it->path());
    }
    return found;
  }

  fs::path root_;
  std::set<fs::path> before_;
  std::set<fs::path> new_;
  std::atomic<std::size_t> seen_{0};
  std::atomic<std::uintmax_t> most_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

long peak_kib(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_maxrss;
}

// The calls that fetch. URL stands for the hostile server, GOOD for a
// healthy one configured as "good" beside it (as "bad" the hostile one).
struct Call {
  const char* name;
  const char* query;
  milliseconds limit;
};
const Call kCalls[] = {
    {"slots", "action=slots&url=URL", milliseconds(8000)},
    {"slots+metrics", "action=slots&url=URL&metrics=1", milliseconds(8000)},
    {"props", "action=props&url=URL", milliseconds(8000)},
    {"props+metrics", "action=props&url=URL&metrics=1", milliseconds(8000)},
    {"models", "action=models&url=URL", milliseconds(8000)},
    // Nine answers of the hostile server in one run: 64 MiB of the call's
    // answers shared among them.
    {"router", "action=router&url=URL&models=a,b,c,d,e,f,g,h,", milliseconds(8000)},
    {"overview", "action=overview&url=URL&mode=slots&s.good=slots", milliseconds(4000)},
    {"metrics", "action=metrics", milliseconds(8000)},
};
constexpr std::size_t kCallCount = std::size(kCalls);

// What a behaviour's answer to each call is (from "Status:" or
// "Content-Type:") or holds, in the order of kCalls: URL stands for the
// hostile server, EPOCH for the time.
struct Row {
  Behaviour behaviour;
  const char* name;
  std::vector<std::string> answers;
};

std::string failed(std::string_view message, std::string_view path) {
  return error_response("502 Bad Gateway", message, "URL" + std::string(path));
}

std::string unable(std::string_view path) {
  return failed("unable to fetch " + std::string(path) + " from llama.cpp server", path);
}

// The hostile address's source in the overview.
std::string address(std::string_view reach, std::string_view answer) {
  return R"({"kind":"address","url":"URL","mode":"slots",)" + std::string(reach) + R"("answer":)" +
         std::string(answer) + "}";
}

std::string address_failed(std::string_view reach, std::string_view message) {
  return address(reach,
                 R"({"ok":false,"error":")" + std::string(message) + R"(","url":"URL/slots"})");
}

std::string bad_up(int up) {
  return R"(slots_up{source="bad",kind="server"} )" + std::to_string(up) + "\n";
}

// A server that never gives a whole answer: every one-address call's 502.
std::vector<std::string> no_whole_answer(std::string router, std::string overview) {
  return {unable("/slots"),  unable("/slots"),  unable("/props"),    unable("/props"),
          unable("/models"), std::move(router), std::move(overview), bad_up(0)};
}

std::vector<std::string> not_json() {
  const std::string no_list = failed("no model list in the response from /models", "/models");
  return {failed("unexpected non-JSON response from /slots", "/slots"),
          failed("unexpected non-JSON response from /slots", "/slots"),
          failed("unexpected non-JSON response from /props", "/props"),
          failed("unexpected non-JSON response from /props", "/props"),
          no_list,
          no_list,
          address_failed("", "unexpected non-JSON response from /slots"),
          bad_up(0)};
}

std::string ok(std::string_view path, std::string_view rest) {
  return std::string(kJsonHeader) + R"({"ok":true,"source":"query","url":"URL)" +
         std::string(path) + R"(","updated_epoch":EPOCH,)" + std::string(rest) + "}\n";
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The body of a response: JSON for every call but the metrics call's text.
bool well_formed(const std::string& response) {
  const std::size_t head = response.find("\r\n\r\n");
  if (head == std::string::npos) return false;
  const std::string_view body = std::string_view(response).substr(head + 4);
  if (response.find("Content-Type: text/plain") == std::string::npos) {
    text::JsonReader reader(body.substr(0, body.size() - 1));
    return reader.skip_value() && reader.at_end();
  }
  if (!body.ends_with('\n')) return false;
  for (std::size_t at = 0; at < body.size(); at = body.find('\n', at) + 1) {
    if (!body.substr(at).starts_with("# ") && !body.substr(at).starts_with("slots_")) return false;
  }
  return true;
}

TEST(HostileServers, EveryCallBoundedAndClear) {
  // An answer cut at its limit fails its own transfer; the router's nine
  // answers share the call's 64 MiB.
  const std::string too_large = address_failed("", "answer larger than 8 MiB");
  const std::string router_too_large = failed("answer larger than 7281 KiB", "/models");
  const std::string hung =
      address_failed(R"("reach":"hung",)", "unable to fetch /slots from llama.cpp server");
  // The calls list a router's first 1024 models.
  std::string models = R"("models":[)";
  for (int i = 0; i < 1024; ++i) {
    models.append(i > 0 ? "," : "").append(R"({"id":"m)").append(std::to_string(i));
    models.append(R"(","status":"loaded"})");
  }
  models += "]";
  std::string groups = R"("groups":[)";
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    groups.append(*id == 'a' ? "" : ",").append(R"({"id":")").append(id);
    groups.append(R"(","url":"URL/slots?model=)")
        .append(id)
        .append(R"(&autoload=false","slots":[]})");
  }
  groups += "]";
  const std::string no_slots = ok("/slots", R"("slots":[])");
  const std::string router_props = ok("/props", R"("props":{"build_info":"b1","role":"router"})");
  const Row rows[] = {
      {Behaviour::kEndless, "endless body", no_whole_answer(router_too_large, too_large)},
      {Behaviour::kHugeLength, "100 GB announced", no_whole_answer(router_too_large, too_large)},
      {Behaviour::kTrickle, "a byte a second", no_whole_answer(unable("/models"), hung)},
      {Behaviour::kSilentHead, "head, then silence", no_whole_answer(unable("/models"), hung)},
      {Behaviour::kNoAnswer, "no answer", no_whole_answer(unable("/models"), hung)},
      {Behaviour::kNotJson, "not JSON", not_json()},
      {Behaviour::kEnvelope, "closes the envelope", not_json()},
      {Behaviour::kManyModels,
       "10,000 models",
       {no_slots, no_slots, router_props, router_props, ok("/models", models),
        ok("/models", models + "," + groups),
        address("", R"({"ok":true,"source":"query","url":"URL/slots","updated_epoch":EPOCH,)"
                    R"("slots":[]})"),
        bad_up(1)}},
  };
  HttpServer good;
  good.route("/slots", {200, "application/json", "[]"});
  good.route("/props", {200, "application/json", R"({"build_info":"b1"})"});
  good.route("/metrics", {200, "text/plain", "llamacpp:requests_processing 0\n"});
  const std::string good_source =
      R"({"kind":"server","name":"good","mode":"slots","answer":{"ok":true,"source":"query",)"
      R"("url":")" +
      good.base() + R"(/slots","updated_epoch":EPOCH,"slots":[]}})";
  const char* path = std::getenv("PATH");

  std::vector<std::unique_ptr<HostileServer>> servers;
  for (const Row& row : rows) servers.push_back(std::make_unique<HostileServer>(row.behaviour));
  struct Run {
    RunResult result;
    milliseconds took{};
  };
  std::vector<std::future<Run>> runs;
  {
    const FolderSampler sampler;
    for (std::size_t r = 0; r < std::size(rows); ++r) {
      for (const Call& call : kCalls) {
        const Env env = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
                         {"QUERY_STRING", replaced(call.query, "URL", servers[r]->url())},
                         {"QV_LLAMA_SERVERS", "bad=" + servers[r]->url() + " good=" + good.base()}};
        runs.push_back(std::async(std::launch::async, [env] {
          const auto start = Clock::now();
          Run run{run_slots(env)};
          run.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
          return run;
        }));
      }
    }
    std::map<std::string, milliseconds> longest;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Row& row = rows[i / kCallCount];
      const Call& call = kCalls[i % kCallCount];
      const Run run = runs[i].get();
      const std::string out =
          mask_epochs(replaced(run.result.out, servers[i / kCallCount]->url(), "URL"));
      const std::string& expected = row.answers[i % kCallCount];
      SCOPED_TRACE(std::string(row.name) + " / " + call.name);
      if (expected.starts_with("Status:") || expected.starts_with("Content-Type:")) {
        EXPECT_TRUE(out == expected) << out.substr(0, 2000);
      } else {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin\n" << out;
      }
      EXPECT_TRUE(well_formed(run.result.out)) << out;
      EXPECT_EQ(out.find("spoofed"), std::string::npos) << out;
      // The healthy server beside the hostile one, answered as usual.
      if (call.name == std::string_view("overview")) {
        EXPECT_NE(out.find(good_source), std::string::npos) << out;
      } else if (call.name == std::string_view("metrics")) {
        EXPECT_NE(out.find(R"(slots_up{source="good",kind="server"} 1)"), std::string::npos) << out;
      }
      EXPECT_EQ(run.result.exit_code, 0);
      EXPECT_LT(run.took, call.limit + kStartSlack);
      longest[call.name] = std::max(longest[call.name], run.took);
    }
    for (const auto& [name, took] : longest) {
      std::cout << "longest " << name << ": " << took.count() << " ms\n";
    }
    std::cout << "temporary folders: " << sampler.folders_seen() << ", the largest held "
              << sampler.most() << " bytes\n";
    EXPECT_LE(sampler.most(), kFolderLimit);
  }
  std::cout << "peak memory: the program or its curl " << peak_kib(RUSAGE_CHILDREN)
            << " KiB, this test " << peak_kib(RUSAGE_SELF) << " KiB\n";
  // A child starts with this process's own peak: the figure means something
  // only while that stays low.
  if (peak_kib(RUSAGE_SELF) < kPeakLimitKiB) {
    EXPECT_LT(peak_kib(RUSAGE_CHILDREN), kPeakLimitKiB);
  }
}

}  // namespace
