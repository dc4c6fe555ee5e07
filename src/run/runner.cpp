// runner.cpp -- pc::run: owns the process, builds the machine and its front ends, runs the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "breaks.h"
#include "captures.h"
#include "console.h"
#include "machine.h"
#include "options.h"
#include "record.h"
#include "plugins.h"
#include "script.h"
#include "signals.h"
#include "terminal.h"

#if defined(__SANITIZE_ADDRESS__)
#define PELBRIX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELBRIX_LEAK_CHECKED 1
#endif
#endif
#ifdef PELBRIX_LEAK_CHECKED
// In sanitized builds: when SDL closes its D-Bus connection (quitting the video subsystem, or
// failing to reach a display), libdbus keeps a read buffer that only a process-wide dbus_shutdown
// would free, which this SDL does not make. That buffer is the library's, not a leak of ours, and
// is left out of the report quietly, so that standard error stays the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace pc {

namespace {

// Writes a screenshot of the view: the indexed PNG of the screen and the DAC.
void shoot(const std::string& path, const View& view) { host::write_png(path, view.memory(), view.dac()); }

// Whether a display (X11 or Wayland) looks reachable, so that a window could open.
bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// A window from the SDL plug-in; nullptr, with the reason, if there is none.
std::unique_ptr<FrontEnd> make_window(const Plan& plan, std::string& why_not) {
  const host::SdlPlugin* plugin = sdl_plugin(why_not);
  if (!plugin) return nullptr;
  return plugin->make_window({plan.program, plan.scale, plan.fullscreen, plan.aspect, shoot}, why_not);
}

host::TerminalOptions terminal_options(const Plan& plan) {
  host::ColourChoice colour = plan.colour == ColourOption::TrueColour ? host::ColourChoice::TrueColour
                            : plan.colour == ColourOption::Cube256    ? host::ColourChoice::Cube256
                                                                      : host::ColourChoice::Auto;
  return {plan.program, colour};
}

// The front end that shows the screen, by --video. Throws a usage message if none can serve.
std::unique_ptr<FrontEnd> make_display(const Plan& plan) {
  std::string why_window, why_terminal;
  switch (plan.video) {
    case Video::None: return nullptr;
    case Video::Window:
      if (auto window = make_window(plan, why_window)) return window;
      throw std::invalid_argument("--video window: " + why_window);
    case Video::Terminal:
      if (auto terminal = host::make_terminal(terminal_options(plan), why_terminal)) return terminal;
      throw std::invalid_argument("--video terminal: " + why_terminal);
    case Video::Auto: break;
  }
  if (display_available()) {
    if (auto window = make_window(plan, why_window)) return window;
    std::fprintf(stderr, "%s: no window (%s); trying the terminal\n", plan.program.c_str(), why_window.c_str());
  } else {
    why_window = "no display";
  }
  if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO)) {
    if (auto terminal = host::make_terminal(terminal_options(plan), why_terminal)) {
      if (!display_available()) std::fprintf(stderr, "%s: no display; running in the terminal\n", plan.program.c_str());
      return terminal;
    }
  } else {
    why_terminal = "standard input and output are not a terminal";
  }
  throw std::invalid_argument("--video auto: no front end can show the screen (window: " + why_window +
                              "; terminal: " + why_terminal +
                              "); use --video none with a key script (--keys) to run headless");
}

// The speaker through the audio device, for a run that someone watches; without one the run goes
// on silently, and says so once.
void attach_speaker(Machine& machine, const std::string& program) {
  std::string why_not;
  const host::SdlPlugin* plugin = sdl_plugin(why_not);
  auto speaker = plugin ? plugin->make_speaker(why_not) : nullptr;
  if (speaker) {
    machine.attach(std::move(speaker));
  } else {
    std::fprintf(stderr, "%s: the sound is off: %s\n", program.c_str(), why_not.c_str());
  }
}

// Builds the front ends of the plan onto the machine; recorders first, so they see everything.
void build(Machine& machine, const Plan& plan) {
  if (auto format = host::video_format_of(plan.record)) {
    std::string why_not;
    const host::VideoPlugin* plugin = video_plugin(why_not);
    if (!plugin) throw std::invalid_argument("--record: " + why_not);
    machine.attach(plugin->make_recorder(plan.record, *format, nullptr));
  } else if (!plan.record.empty()) {
    machine.attach(std::make_unique<host::GifRecorder>(plan.record));
  }
  if (!plan.wav.empty()) machine.attach(std::make_unique<host::WavRecorder>(plan.wav));
  if (plan.has_script) machine.attach(std::make_unique<host::ScriptPlayer>(plan.script, shoot));
  if (isatty(STDOUT_FILENO)) machine.attach(host::make_console(stdout));
  auto display = make_display(plan);
  if (!display) return;
  machine.attach(std::move(display));
  if (!plan.mute) attach_speaker(machine, plan.program);
}

// Builds the front ends; 0, or the status to end with: a break that came meanwhile (and may have
// cut an open short, as of a FIFO that nobody reads), else 2 with the reason reported.
int build_or_status(Machine& machine, const Plan& plan) {
  try {
    build(machine, plan);
  } catch (const std::exception& error) {
    if (int signal = pending_break()) return 128 + signal;
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), error.what());
    return 2;
  }
  return 0;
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
  if (pending_break()) {  // a break cut a write short: the run was given up anyway
    std::clearerr(stdout);
    return status;
  }
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(),
               errno ? std::strerror(errno) : "write error");
  std::clearerr(stdout);
  return status == 0 ? 4 : status;
}

// The program's entry and how it is called: with its own arguments, its name first, or without.
struct Call {
  Entry entry = nullptr;
  EntryWithArguments with_arguments = nullptr;

  int operator()(const Plan& plan) const {
    if (!with_arguments) return entry();
    std::vector<std::string> words{plan.program};
    words.insert(words.end(), plan.args.begin(), plan.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return with_arguments(static_cast<int>(words.size()), argv.data());
  }
};

// Runs the program to its end and returns its status.
int run_entry(const Plan& plan, const Call& call) {
  try {
    int status = call(plan);
    std::fflush(stdout);
    return status;
  } catch (const Exit& exit) {
    if (!exit.reason.empty()) std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), exit.reason.c_str());
    return exit.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), error.what());
    return 4;
  }
}

// pc::run, for either kind of entry.
int run_call(int argc, char** argv, const Call& call, const Program& program) {
  hold_closed_standard_descriptors();
  Parsed parsed = parse_options(argc, argv, program, call.with_arguments != nullptr);
  if (parsed.status) return *parsed.status;
  const Plan& plan = parsed.plan;
  std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IONBF : _IOFBF, BUFSIZ);

  Machine machine;
  Attach attach(machine);
  machine.set_speed(plan.speed, plan.video == Video::None);
  Captures captures(plan.program, plan.capture_dir, plan.capture_format);
  machine.on_capture = [&](Capture kind) { captures.toggle(machine, kind); };
  ProcessSignals signals;  // before the recorders exist, so that a break always finalises them
  int status = build_or_status(machine, plan);
  if (status == 0) status = check_standard_output(plan.program, run_entry(plan, call));
  try {
    machine.finish(status);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", plan.program.c_str(), error.what());
    if (status == 0) status = 4;
  }
  if (captures.failed() && status == 0) status = 4;
  return status;
}

}  // namespace

int run(int argc, char** argv, Entry entry, const Program& program) { return run_call(argc, argv, {entry, nullptr}, program); }

int run(int argc, char** argv, EntryWithArguments entry, const Program& program) {
  return run_call(argc, argv, {nullptr, entry}, program);
}

}  // namespace pc
