// POSIX: what a termination signal (SIGTERM, SIGINT, SIGHUP) must undo
// before the program ends by it. A host that stops while a run is under way
// (lighttpd sends its CGI programs SIGTERM when it shuts down) would
// otherwise leave the run's children going and its private folder behind.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace platform::termination {

/// While one lives, the termination signals wait on this thread (they are
/// blocked, and taken when it goes away); the handler is in place from its
/// start. Starting a child and recording it, or reaping one and forgetting
/// it, is one step for a signal.
class Held {
 public:
  Held();
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t before_;
};

/// Records a running child: a termination signal kills it (with its process
/// group when it leads one). Children beyond a few dozen at once go
/// unrecorded. A child recorded after the signal came is killed at once.
void add_child(pid_t pid);
/// Forgets a child once it has been waited for.
void remove_child(pid_t pid);

/// Marks a private folder in being. Until every such folder is left, a
/// termination signal only kills the children and is remembered; the last
/// leave_folder() then ends the program by that signal, once the folder is
/// gone. Without a folder the signal ends the program at once.
void enter_folder();
void leave_folder();

}  // namespace platform::termination
