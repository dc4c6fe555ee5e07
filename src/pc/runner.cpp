// runner.cpp -- pc::run: owns the process, builds the machine and its front ends, runs the program.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "../host/console.h"
#include "../host/host.h"
#include "../host/record.h"
#include "../host/video.h"
#include "options.h"
#include "script.h"

namespace pc {

namespace {

constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A break is acted on at the machine's next event. A second one while the first is still
// pending means the program no longer reaches the machine: restore the terminal and go.
void on_break(int signal) {
  if (pending_signal) {
    host::emergency_restore();
    _exit(128 + signal);
  }
  pending_signal = signal;
}

// Installs the break handlers for the lifetime of a run and puts the old ones back after it.
class BreakHandlers {
 public:
  BreakHandlers() {
    pending_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_break;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(break_signals); ++i) sigaction(break_signals[i], &action, &saved_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_pipe_);  // a closed pipe makes writes fail, not the process die
  }
  ~BreakHandlers() {
    for (std::size_t i = 0; i < std::size(break_signals); ++i) sigaction(break_signals[i], &saved_[i], nullptr);
    sigaction(SIGPIPE, &saved_pipe_, nullptr);
  }
  BreakHandlers(const BreakHandlers&) = delete;
  BreakHandlers& operator=(const BreakHandlers&) = delete;

 private:
  struct sigaction saved_[std::size(break_signals)] {};
  struct sigaction saved_pipe_ {};
};

// The front end that shows the screen, by --video. Throws a usage message if none can serve.
std::unique_ptr<FrontEnd> make_display(const Plan& plan) {
  std::string why_window, why_terminal;
  switch (plan.video) {
    case Video::None: return nullptr;
    case Video::Window:
      if (auto window = host::make_window(plan, why_window)) return window;
      throw std::invalid_argument("--video window: " + why_window);
    case Video::Terminal:
      if (auto terminal = host::make_terminal(plan, why_terminal)) return terminal;
      throw std::invalid_argument("--video terminal: " + why_terminal);
    case Video::Auto: break;
  }
  if (host::display_available()) {
    if (auto window = host::make_window(plan, why_window)) return window;
    std::fprintf(stderr, "%s: no window (%s); trying the terminal\n", plan.program.c_str(), why_window.c_str());
  } else {
    why_window = "no display";
  }
  if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO)) {
    if (auto terminal = host::make_terminal(plan, why_terminal)) {
      if (!host::display_available()) std::fprintf(stderr, "%s: no display; running in the terminal\n", plan.program.c_str());
      return terminal;
    }
  } else {
    why_terminal = "standard input and output are not a terminal";
  }
  throw std::invalid_argument("--video auto: no front end can show the screen (window: " + why_window +
                              "; terminal: " + why_terminal +
                              "); use --video none with a key script (--keys) to run headless");
}

// Builds the front ends of the plan onto the machine; recorders first, so they see everything.
void build(Machine& machine, const Plan& plan) {
  if (auto format = host::video_format_of(plan.record)) {
    machine.attach(std::make_unique<host::VideoRecorder>(plan.record, *format));
  } else if (!plan.record.empty()) {
    machine.attach(std::make_unique<host::GifRecorder>(plan.record));
  }
  if (!plan.wav.empty()) machine.attach(std::make_unique<host::WavRecorder>(plan.wav));
  if (plan.has_script) machine.attach(std::make_unique<ScriptPlayer>(plan.script));
  if (isatty(STDOUT_FILENO)) machine.attach(host::make_console(stdout));
  if (auto display = make_display(plan)) machine.attach(std::move(display));
}

void set_pace(Machine& machine, const Plan& plan) {
  if (plan.speed == 0) {
    machine.pace = Pace::Max;
    machine.set_speed(1e6);
  } else {
    machine.pace = plan.video == Video::None ? Pace::Headless : Pace::RealTime;
    machine.set_speed(plan.speed);
  }
}

// A standard descriptor that the caller closed is held by /dev/null opened the other way round,
// so that it fails as a closed one does and no file of the run (a recording) can take its number
// and receive the program's text.
void hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// Text that never reached standard output (closed, a full disk, a pipe that nobody reads) is
// reported, and a run that would have succeeded ends with status 4 rather than losing it quietly.
int check_standard_output(const std::string& program, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(),
               errno ? std::strerror(errno) : "write error");
  std::clearerr(stdout);
  return status == 0 ? 4 : status;
}

// Runs the program to its end and returns its status.
int run_entry(Entry entry) {
  try {
    int status = entry();
    std::fflush(stdout);
    return status;
  } catch (const Exit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelbrix: %s\n", error.what());
    return 4;
  }
}

}  // namespace

int run(int argc, char** argv, Entry entry) {
  hold_closed_standard_descriptors();
  Parsed parsed = parse_options(argc, argv);
  if (parsed.status) return *parsed.status;
  const Plan& plan = parsed.plan;
  std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IONBF : _IOFBF, BUFSIZ);

  Machine machine;
  Attach attach(machine);
  set_pace(machine, plan);
  BreakHandlers breaks;  // before the recorders exist, so that a break always finalises them
  try {
    build(machine, plan);
  } catch (const std::invalid_argument& usage) {
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), usage.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), error.what());
    return 2;
  }
  int status = check_standard_output(plan.program, run_entry(entry));
  try {
    machine.finish(status);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), error.what());
    if (status == 0) status = 4;
  }
  return status;
}

}  // namespace pc
