// What a call that runs curl leaves behind on Linux: when a termination
// signal comes at any moment of it (no curl left running, no private folder
// left in place), and when the places for that folder cannot be used (the
// next one is taken, and with none the answer says so).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "http_server.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Env with_path(Env env) {
  const char* path = std::getenv("PATH");
  env["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
  return env;
}

// One run of the built program, in a child of this process.
class Program {
 public:
  /// Starts the program with `env` as its whole environment and
  /// its output into `out` (nowhere when -1). `setup` runs in the child
  /// first and may only make system calls (this process has threads); a
  /// non-zero return ends the child there, and setup_failure() gives it.
  /// Returns once the program runs.
  Program(const Env& env, int out, const std::function<int()>& setup = {}) {
    std::vector<std::string> vars;
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (const std::string& var : vars) envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    const std::string exe = SLOTS_EXE;
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    // The child reports a failed setup or start on this pipe; the start
    // closes it, so its end is the moment the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(out >= 0 ? out : devnull, 1);
      ::dup2(devnull, 2);
      // Opened before the setup, which may mount over the folder the program
      // is built in (a clone under /tmp).
      const int exe_fd = ::open(argv[0], O_RDONLY | O_CLOEXEC);
      int failure = setup ? setup() : 0;
      if (failure == 0) {
        ::fexecve(exe_fd, argv, envp.data());
        failure = -1;
      }
      (void)!::write(report[1], &failure, sizeof failure);
      ::_exit(127);
    }
    ::close(report[1]);
    if (pid_ > 0) {
      while (::read(report[0], &setup_failure_, sizeof setup_failure_) < 0 && errno == EINTR) {
      }
      pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ::close(report[0]);
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      status();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0 && pidfd_ >= 0 && setup_failure_ == 0; }
  int setup_failure() const { return setup_failure_; }
  /// True once the program has ended, waiting up to `limit` for it.
  bool ended_within(milliseconds limit) const {
    pollfd end{pidfd_, POLLIN, 0};
    return ::poll(&end, 1, static_cast<int>(limit.count())) > 0;
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  /// Waits for the end and gives the wait status.
  int status() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int setup_failure_ = 0;
  bool reaped_ = false;
};

// The program's private folders (owned by this user, named "slots.") now in
// `bases`.
std::set<std::string> private_folders(const std::vector<std::string>& bases) {
  std::set<std::string> found;
  for (const std::string& base : bases) {
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string path = base + "/" + entry->d_name;
      struct stat st;
      if (std::string_view(entry->d_name).starts_with("slots.") &&
          ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        found.insert(path);
      }
    }
    ::closedir(dir);
  }
  return found;
}

// Reaps every process this one adopted as their subreaper (the program runs
// themselves are reaped before): what a run left behind. A curl the program
// killed may still be on its way out; one that has not ended 250 ms later
// was left running (it would run on for its transfer's second or more), is
// killed, and counted.
int reap_adopted() {
  int running = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const std::size_t end = stat.rfind(") ");
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != ::getpid()) continue;
    const pid_t pid = std::stoi(name);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd gone{pidfd, POLLIN, 0};
    if (pidfd >= 0 && ::poll(&gone, 1, 250) == 0) {
      ++running;
      std::cout << "left running: " << stat.substr(0, end + 1) << "\n";
      ::kill(pid, SIGKILL);
    }
    if (pidfd >= 0) ::close(pidfd);
    ::waitpid(pid, nullptr, 0);
  }
  return running;
}

// SIGTERM at a random moment of every kind of call that runs curl, against
// a server that takes each connection and never answers, so the signal
// lands while curl is being started, recorded, running or reaped. Each run
// must end by the signal (or by itself) at once, leaving no process and no
// folder behind; an orphaned curl comes to this process, its subreaper.
TEST(TerminationSignal, AtAnyMomentLeavesNoCurlAndNoFolder) {
  HttpServer hung;
  for (const char* path : {"/slots", "/models", "/props", "/metrics"}) {
    hung.route(path, {200, "application/json", "", true});
  }
  const std::string url = hung.base();
  TempDir tmp;
  const Env common = with_path({{"TMPDIR", tmp.str()}, {"QV_LLAMA_SERVERS", "a=" + url}});
  const std::vector<std::string> queries = {
      "action=slots&url=" + url,
      "action=overview&s.a=slots&url=" + url + "&mode=slots",
      "action=router&url=" + url + "&models=a,",
      "action=metrics",
  };
  const std::vector<std::string> bases = {"/dev/shm", tmp.str()};
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  constexpr int kRuns = 480;
  constexpr milliseconds kEndBound(3000);
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  int runs = 0;
  int orphans = 0;
  int overdue = 0;
  int wrong_end = 0;
  int signalled = 0;
  milliseconds longest(0);
  milliseconds slowest_end(0);
  std::set<std::string> made;
  for (; runs < kRuns && Clock::now() < give_up; ++runs) {
    // Most signals within the first 30 ms (curl starts after 1-2 ms); one
    // run in 16 later, up to the end of the calls' one-second transfers.
    const int most = runs % 16 == 15 ? 1200 : 30;
    const milliseconds delay(std::uniform_int_distribution<int>(0, most)(random));
    Env env = common;
    env["QUERY_STRING"] = queries[static_cast<std::size_t>(runs) % queries.size()];
    const std::set<std::string> before = private_folders(bases);
    const auto start = Clock::now();
    Program program(env, -1);
    ASSERT_TRUE(program.started());
    const bool ended_first = program.ended_within(delay);
    if (!ended_first) program.signal(SIGTERM);
    const auto sent = Clock::now();
    if (!program.ended_within(kEndBound)) {
      ++overdue;
      std::cout << "run " << runs << " (" << env["QUERY_STRING"] << ", signal at " << delay.count()
                << " ms) did not end\n";
      program.signal(SIGKILL);
    }
    const auto ended = Clock::now();
    const int status = program.status();
    longest = std::max(longest, std::chrono::duration_cast<milliseconds>(ended - start));
    if (!ended_first) {
      slowest_end = std::max(slowest_end, std::chrono::duration_cast<milliseconds>(ended - sent));
    }
    const bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    signalled += by_signal ? 1 : 0;
    if (!by_signal && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      ++wrong_end;
      std::cout << "run " << runs << " (" << env["QUERY_STRING"] << ") ended with status " << status
                << "\n";
    }
    const int left_running = reap_adopted();
    if (left_running > 0) {
      std::cout << "run " << runs << " (" << env["QUERY_STRING"] << ", signal at " << delay.count()
                << " ms) left " << left_running << " running\n";
    }
    orphans += left_running;
    for (const std::string& folder : private_folders(bases)) {
      if (!before.contains(folder)) made.insert(folder);
    }
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // A folder of another program that shares /dev/shm goes within its call's
  // 8 s; one of these runs stays.
  std::set<std::string> left = made;
  for (const auto until = Clock::now() + std::chrono::seconds(10);
       !left.empty() && Clock::now() < until;) {
    std::erase_if(left, [](const std::string& folder) { return !fs::exists(folder); });
    if (!left.empty()) ::poll(nullptr, 0, 100);
  }
  for (const std::string& folder : left) std::cout << "left behind: " << folder << "\n";
  std::cout << "seed " << seed << ": " << runs << " runs (" << signalled
            << " ended by the signal), " << orphans << " curl left running, " << left.size()
            << " folders left behind, " << overdue << " runs not ended within " << kEndBound.count()
            << " ms of the signal, " << wrong_end << " other ends; longest run " << longest.count()
            << " ms, slowest end after the signal " << slowest_end.count() << " ms\n";
  EXPECT_GE(runs, 100);
  EXPECT_EQ(orphans, 0);
  EXPECT_EQ(left.size(), 0u);
  EXPECT_EQ(overdue, 0);
  EXPECT_EQ(wrong_end, 0);
}

// How the memory file system or /tmp is made unusable, in the child's own
// mount namespace.
enum class Spoil { kNone, kReadOnly, kFull };

int spoil(const char* place, Spoil how, const char* filler) {
  if (how == Spoil::kNone) return 0;
  if (::mount("tmpfs", place, "tmpfs", how == Spoil::kReadOnly ? MS_RDONLY : 0, "size=64k") != 0) {
    return 2;
  }
  if (how == Spoil::kFull) {
    const int fd = ::open(filler, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  return 0;
}

// The overview of a configured server and a typed address, both a healthy
// server, with the places for the private folder spoiled: the next place
// serves and the answer is the one of an unspoiled run; with no place left,
// both sources carry the reason.
TEST(TemporaryFolder, NextPlaceOrTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting file systems needs root";
  struct Case {
    const char* name;
    Spoil shm;
    Spoil tmp;
    const char* tmpdir;
    bool answers;
  };
  const Case cases[] = {
      {"/dev/shm read-only", Spoil::kReadOnly, Spoil::kNone, nullptr, true},
      {"/dev/shm full", Spoil::kFull, Spoil::kNone, nullptr, true},
      {"/dev/shm read-only, /tmp full, TMPDIR usable", Spoil::kReadOnly, Spoil::kFull, "/var/tmp",
       true},
      {"/dev/shm full, /tmp read-only, TMPDIR absent", Spoil::kFull, Spoil::kReadOnly, "/tmp/gone",
       false},
  };
  HttpServer server;
  server.route("/slots", {200, "application/json", "[]"});
  const Env env =
      with_path({{"QUERY_STRING", "action=overview&s.a=slots&url=" + server.base() + "&mode=slots"},
                 {"QV_LLAMA_SERVERS", "a=" + server.base()}});
  const std::string healthy = mask_epochs(run_slots(env).out);
  ASSERT_NE(healthy.find("\"slots\":[]"), std::string::npos) << healthy;
  TempDir dir;
  for (const Case& c : cases) {
    Env case_env = env;
    if (c.tmpdir != nullptr) case_env["TMPDIR"] = c.tmpdir;
    const std::string out_path = dir.str(std::string("out") + std::to_string(&c - cases));
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    Program program(case_env, out, [&c] {
      if (::unshare(CLONE_NEWNS) != 0) return 1;
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
      if (const int failed = spoil("/dev/shm", c.shm, "/dev/shm/filler")) return failed;
      return spoil("/tmp", c.tmp, "/tmp/filler");
    });
    ::close(out);
    if (program.setup_failure() == 1) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_TRUE(program.started())
        << c.name << ": setup failed (" << program.setup_failure() << ")";
    ASSERT_TRUE(program.ended_within(milliseconds(15000))) << c.name;
    EXPECT_EQ(program.status(), 0) << c.name;
    const std::string answer = mask_epochs(read_file(out_path));
    if (c.answers) {
      EXPECT_EQ(answer, healthy) << c.name;
    } else {
      const std::string address =
          "{\"kind\":\"address\",\"url\":\"" + server.base() +
          "\",\"mode\":\"slots\",\"answer\":{\"ok\":false,\"error\":\"no temporary folder for "
          "the answers\",\"url\":\"" +
          server.base() + "/slots\"}}";
      EXPECT_NE(answer.find(address), std::string::npos) << c.name << ": " << answer;
    }
  }
}

}  // namespace
