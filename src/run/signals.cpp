// signals.cpp -- the run's signal handlers: breaks with a grace period, ignored write signals, Ctrl+Z.
#include "signals.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "breaks.h"
#include "terminal.h"

namespace pc {

namespace {

// A further break this long after the first ends a process that hangs on its way out.
constexpr Nanos grace = ns_per_s;

// Every signal whose default action ends the process, apart from the crashes (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), which the terminal handles on its own.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  return signals;
}

void on_break(int signal) {
  if (note_break(signal)) return;
  if (break_age() >= grace) {
    host::emergency_restore();
    _exit(128 + pending_break());
  }
}

// Ctrl+Z: the terminal put back, then stopped by the signal's own default action; on continue
// (on_continue takes the terminal again) the time stopped is left out of the wall clock.
void on_stop(int signal) {
  int saved_errno = errno;
  Nanos start = host_now();
  host::suspend_terminal();
  struct sigaction stop {}, mine {};
  stop.sa_handler = SIG_DFL;
  sigaction(signal, &stop, &mine);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  raise(signal);  // blocked while this handler runs: pending until unblocked
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal, &mine, nullptr);
  exclude_from_wall_clock(host_now() - start);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  host::resume_terminal();
  errno = saved_errno;
}

}  // namespace

ProcessSignals::ProcessSignals() {
  reset_breaks();
  // No SA_RESTART: a break cuts a blocking call short (opening a FIFO nobody reads).
  for (int signal : ending_signals()) install(signal, on_break, 0);
  install(SIGPIPE, SIG_IGN, 0);  // a closed pipe makes writes fail, not the process die
  install(SIGXFSZ, SIG_IGN, 0);  // a file past the size limit too: EFBIG, "File too large"
  install(SIGTSTP, on_stop, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
}

ProcessSignals::~ProcessSignals() {
  for (int signal = 1; signal < slots; ++signal) {
    if (installed_[signal]) sigaction(signal, &saved_[signal], nullptr);
  }
}

void ProcessSignals::install(int signal, void (*handler)(int), int flags) {
  if (signal <= 0 || signal >= slots || sigaction(signal, nullptr, &saved_[signal]) != 0) return;
  bool ignored = saved_[signal].sa_handler == SIG_IGN;
  if (ignored && handler != SIG_IGN) return;  // nohup and the like: the caller wants it ignored
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  installed_[signal] = sigaction(signal, &action, nullptr) == 0;
}

}  // namespace pc
