// POSIX side of the platform layer: child processes.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/termination.h"

extern char** environ;

namespace platform {

ChildProcess::~ChildProcess() {
  finish();
}

namespace {

// Writes all of `bytes` to `fd`, giving up when the reader is gone. The
// broken pipe's signal is held back on this thread and taken away, so a
// reader gone early is a failed write whatever the process does with SIGPIPE.
void write_all(int fd, const std::string& bytes) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const timespec now = {0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The largest file a process may write, set for as long as it lives: a child
// started meanwhile inherits it. The program itself writes no file then.
class FileLimit {
 public:
  explicit FileLimit(std::uint64_t bytes) {
    if (bytes == 0 || ::getrlimit(RLIMIT_FSIZE, &before_) != 0) return;
    // A write past the limit then fails (EFBIG) instead of ending the writer
    // by SIGXFSZ; an ignored signal stays ignored in the child.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = before_;
    if (lowered.rlim_max != RLIM_INFINITY && lowered.rlim_max < bytes) bytes = lowered.rlim_max;
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &before_);
  }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;

 private:
  rlimit before_{};
  bool set_ = false;
};

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                         std::chrono::milliseconds limit, const std::string* input,
                         std::uint64_t file_limit) {
  if (argv.empty() || pid_ != -1) return false;
  if (input != nullptr && input->size() > kMaxInput) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int in_fds[2] = {-1, -1};
  if (input != nullptr && ::pipe2(in_fds, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // The child starts with default signal handling, whatever the host left.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A child with a time limit gets a process group of its own, so that at the
  // limit whatever it started is killed with it.
  if (limit.count() > 0) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> vars;
  if (env != nullptr) {
    for (const std::string& var : *env) vars.push_back(const_cast<char*>(var.c_str()));
    vars.push_back(nullptr);
  }

  pid_t pid = -1;
  int rc = 0;
  {
    // From the start to the record, a termination signal waits: it then
    // finds the child recorded and kills it, and never ends this program
    // with a child just started and not yet known.
    const termination::Held held;
    const FileLimit file_size(file_limit);
    rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(),
                        env != nullptr ? vars.data() : environ);
    if (rc == 0) termination::add_child(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (input != nullptr) {
    ::close(in_fds[0]);
    const int in_fd = in_fds[1];
    if (rc == 0 && input->size() > kPipeInput) {
      writer_ = std::thread([in_fd, input = *input] {
        write_all(in_fd, input);
        ::close(in_fd);
      });
    } else {
      // The input fits the pipe's buffer, so this never waits on the child;
      // a child that already ended makes it fail, harmlessly.
      if (rc == 0) write_all(in_fd, *input);
      ::close(in_fd);
    }
  }
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  pid_ = pid;
  out_fd_ = fds[0];
  finished_ = false;
  timed_out_ = false;
  has_deadline_ = limit.count() > 0;
  if (has_deadline_) deadline_ = std::chrono::steady_clock::now() + limit;
  return true;
}

void ChildProcess::kill_now() {
  timed_out_ = true;
  if (pid_ == -1) return;
  // The child leads its own group (it has a limit): kill the whole group.
  const pid_t pid = static_cast<pid_t>(pid_);
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

std::size_t ChildProcess::read(char* buffer, std::size_t size) {
  if (out_fd_ == -1 || timed_out_) return 0;
  const int fd = static_cast<int>(out_fd_);
  std::size_t got = 0;
  while (got < size) {
    if (has_deadline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill_now();
        return 0;
      }
      pollfd pfd{fd, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      if (ready < 0 && errno != EINTR) return got;
      if (ready <= 0) continue;
    }
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return got;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

int ChildProcess::finish() {
  if (finished_ || pid_ == -1) return exit_code_;
  finished_ = true;
  if (out_fd_ != -1) {
    ::close(static_cast<int>(out_fd_));
    out_fd_ = -1;
  }
  const pid_t pid = static_cast<pid_t>(pid_);
  // Waits for the end without reaping: until it is reaped below, the id is
  // still this child's, so the termination handler may kill it safely.
  useconds_t pause = 100;
  for (;;) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (has_deadline_ && !timed_out_ ? WNOHANG : 0);
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, options);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || info.si_pid == pid) break;
    // Polled for the end, so a child that ignores the closed pipe still ends
    // at its limit.
    if (std::chrono::steady_clock::now() >= deadline_) {
      kill_now();
      continue;
    }
    ::usleep(pause);
    pause = std::min<useconds_t>(pause * 2, 10000);
  }
  int status = 0;
  {
    // Reaped and forgotten in one step, as far as a termination signal can
    // tell.
    const termination::Held held;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    termination::remove_child(pid);
  }
  pid_ = -1;
  if (writer_.joinable()) writer_.join();
  if (timed_out_) {
    exit_code_ = -1;
  } else if (WIFEXITED(status)) {
    exit_code_ = WEXITSTATUS(status);
  } else {
    exit_code_ = -1;
  }
  return exit_code_;
}

}  // namespace platform
