// Stands in for curl on the PATH of a measured run (bench/bounds): runs the
// real curl (BENCH_REAL_CURL) with the same arguments, standard streams and
// exit status, and appends the real curl's peak resident memory, in KiB, as
// one line to the file BENCH_CURL_LOG. The program's own figure then comes
// apart from curl's: getrusage reports only the larger of the two. Both
// paths are given when it is built: the program gives curl none of its own
// variables.
//
// The real curl dies with this process, whichever way it ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int, char** argv) {
  const char* real = BENCH_REAL_CURL;
  const char* log = BENCH_CURL_LOG;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    argv[0] = const_cast<char*>(real);
    execv(real, argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  if (log != nullptr) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%ld\n", usage.ru_maxrss);
      std::fclose(file);
    }
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
