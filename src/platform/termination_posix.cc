// POSIX: the termination signals' handler (see termination.h).
#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform::termination {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only lock-free atomics: the handler reads them, and may run on any thread
// at any moment.
constexpr int kMaxChildren = 64;
std::atomic<pid_t> children[kMaxChildren];
std::atomic<int> folders{0};
std::atomic<int> pending{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void kill_child(pid_t pid) {
  // A child with a time limit leads its own group, and what it started is in
  // it; any other child is killed alone.
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

void end_by(int sig) {
  // The default action of these signals ends the process, with the status a
  // host expects from the signal it sent.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void on_termination(int sig) {
  const int saved_errno = errno;
  pending.store(sig);
  for (auto& slot : children) {
    const pid_t pid = slot.load();
    if (pid > 0) kill_child(pid);
  }
  // Inside the handler the signal is blocked, so it ends the process as soon
  // as the handler returns.
  if (folders.load() == 0) end_by(sig);
  errno = saved_errno;
}

// Installed once, by the first child or folder. A signal the host set to be
// ignored stays ignored.
void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int sig : kSignals) {
      struct sigaction before = {};
      if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
      struct sigaction action = {};
      action.sa_handler = on_termination;
      sigemptyset(&action.sa_mask);
      for (const int other : kSignals) sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESTART;
      ::sigaction(sig, &action, nullptr);
    }
  });
}

}  // namespace

Held::Held() {
  install();
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : kSignals) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

Held::~Held() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void add_child(pid_t pid) {
  install();
  for (auto& slot : children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) break;
  }
  // The signal may have come between the child's start and its record.
  if (pending.load() != 0) kill_child(pid);
}

void remove_child(pid_t pid) {
  for (auto& slot : children) {
    pid_t recorded = pid;
    if (slot.compare_exchange_strong(recorded, 0)) return;
  }
}

void enter_folder() {
  install();
  folders.fetch_add(1);
}

void leave_folder() {
  if (folders.fetch_sub(1) != 1) return;
  const int sig = pending.load();
  if (sig != 0) end_by(sig);
}

}  // namespace platform::termination
