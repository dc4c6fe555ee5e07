// signals.h -- the process's signals during a run: every ending signal is a break, Ctrl+Z a pause.
#pragma once

#include <csignal>

namespace pc {

// Installs the run's signal handlers for the lifetime of the object and puts the old ones back
// after it. Every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, the real-time signals, ...) is a break: noted, acted on by the machine at
// once, the recordings finalised and the terminal restored, status 128 + n. A second break while
// the first is carried out is only remembered; one that comes after the grace period ends the
// process at once, the terminal restored. Signals that were ignored on entry (nohup) stay ignored.
// SIGPIPE and SIGXFSZ are ignored, so that a write to a closed pipe or past the file size limit
// fails with an error instead of killing the process. SIGTSTP (Ctrl+Z) puts the terminal back
// before the process stops; SIGCONT takes it again; the time stopped is left out of the clock.
class ProcessSignals {
 public:
  ProcessSignals();
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

 private:
  void install(int signal, void (*handler)(int), int flags);

  static constexpr int slots = 65;  // signal numbers 1..64
  struct sigaction saved_[slots] {};
  bool installed_[slots] = {};
};

}  // namespace pc
