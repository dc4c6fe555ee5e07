// terminal.cpp -- the terminal front end: the screen in 24-bit colour half blocks, raw keys.
//
// While the graphics mode is on, the picture fills the alternate screen with the cursor hidden;
// in text mode the normal screen is the text console. The terminal is in raw mode (no echo, no
// line editing; Ctrl+C still interrupts, Ctrl+Z still suspends) for the whole run and is put back
// however it ends: by finish(), by the destructor, by emergency_restore() from the runner's late
// break, or by the crash-signal handlers installed here. suspend_terminal() and resume_terminal()
// put it back for a stop (Ctrl+Z) and take it again on continue.
//
// Frames go out through a writer thread, one write per frame in a synchronized-output block, and
// a frame is rendered at a retrace only when no earlier frame still waits to be written: a slow
// terminal shows fewer frames but never holds up the emulated machine. Everything is written
// through a description of the terminal of our own, opened non-blocking, so that a terminal that
// stops reading holds up nothing for ever: once a break is noted, what it does not take within a
// moment is left out.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "breaks.h"
#include "controls.h"
#include "terminal.h"
#include "terminal_colours.h"
#include "terminal_keys.h"
#include "terminal_render.h"
#include "terminal_status.h"

namespace host {

namespace {

using term::Colours;

// The alternate screen, the cursor hidden, and the mouse reported while a button is down (1002)
// in SGR's form (1006), for programs that use the mouse service.
constexpr const char enter_alternate[] = "\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h";
constexpr const char begin_sync[] = "\x1b[?2026h";
constexpr const char end_sync[] = "\x1b[?2026l";
// Ends a frame that was broken off, resets the colours and shows the cursor: the text console.
constexpr const char restore_text[] = "\x1b[?2026l\x1b[0m\x1b[?25h";
// The same, and back to the normal screen.
constexpr const char restore_graphics[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1006l\x1b[?1002l\x1b[?1049l";
// The terminal's title (and icon name) saved on xterm's title stack, and put back from it.
// Terminals without the stack ignore both; the title then keeps the program's name.
constexpr const char push_title[] = "\x1b[22;0t";
constexpr const char pop_title[] = "\x1b[23;0t";

// How long the terminal may keep a write waiting once a break is noted (or on the way out from
// a signal handler) before the rest is left out.
constexpr pc::Nanos break_patience = 200 * pc::ns_per_ms;
// The writer looks at its flags this often while the terminal takes no bytes.
constexpr int writer_poll_ms = 10;

// What emergency_restore, suspend_terminal and resume_terminal need, set up before the terminal
// is changed. Only plain data and lock-free atomics, read from signal handlers.
struct Emergency {
  int out = STDOUT_FILENO;  // our own non-blocking description of the terminal, or standard output
  int in = -1;              // the terminal whose settings were changed, or -1
  termios original{}, raw{};
  volatile sig_atomic_t armed = 0;      // something to put back
  volatile sig_atomic_t alternate = 0;  // the alternate screen is on
  volatile sig_atomic_t title = 0;      // the title was saved and changed
  std::atomic<int> suspended{0};        // stopped (Ctrl+Z): the writer drops what it has
  std::atomic<int> writing{0};          // the writer is inside write()
  std::atomic<int> stalled{0};          // the terminal stopped taking bytes and some were left out
};
Emergency emergency;

volatile sig_atomic_t resized = 0;
void on_resize(int) { resized = 1; }

// Writes all of data to the non-blocking fd, waiting while it takes nothing for at most
// `patience` (or without end, if negative, until a break is noted and break_patience passed).
// False if the terminal is gone or some was left out. Async-signal-safe.
bool write_within(int fd, const char* data, std::size_t size, pc::Nanos patience) {
  pc::Nanos since = pc::host_now();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pc::Nanos waited = pc::host_now() - since;
      if (patience < 0 && pc::pending_break() && pc::break_age() >= break_patience) patience = 0;
      if (patience >= 0 && waited >= patience) break;
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, writer_poll_ms);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    since = pc::host_now();
  }
  if (size > 0) emergency.stalled = 1;
  return size == 0;
}

// A description of the terminal on fd of our own, non-blocking, so that waiting for a terminal
// that does not read is ours to bound; fd itself (the shell's description) is left as it is.
int open_nonblocking(int fd) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return own >= 0 ? own : fd;
}

// The terminal's settings while the program runs: raw input without echo, read without waiting
// (VMIN = VTIME = 0), Ctrl+C still a SIGINT and Ctrl+Z still a stop, Ctrl+\ a plain key; output
// processing on, so that a newline from the program still starts a new line.
termios raw_settings(termios t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG | NOFLSH;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  return t;
}

// Raw mode for the lifetime of the object, if fd is a terminal; arms emergency_restore.
class RawMode {
 public:
  explicit RawMode(int fd) {
    emergency.out = open_nonblocking(STDOUT_FILENO);
    emergency.alternate = 0;
    emergency.suspended = 0;
    emergency.stalled = 0;
    if (fd >= 0 && tcgetattr(fd, &emergency.original) == 0) {
      emergency.in = fd;
      emergency.raw = raw_settings(emergency.original);
      tcsetattr(fd, TCSANOW, &emergency.raw);
    } else {
      emergency.in = -1;
    }
    emergency.armed = 1;
  }
  ~RawMode() {
    emergency_restore();
    if (emergency.out != STDOUT_FILENO) close(emergency.out);
    emergency.out = STDOUT_FILENO;
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool keys() const { return emergency.in >= 0; }
  int out() const { return emergency.out; }
};

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction saved_crash[std::size(crash_signals)];

// A crash: put the terminal back, then let the signal do what it did before (a core dump, a
// sanitizer's report).
void on_crash(int signal) {
  emergency_restore();
  for (std::size_t i = 0; i < std::size(crash_signals); ++i) {
    if (crash_signals[i] == signal) sigaction(signal, &saved_crash[i], nullptr);
  }
  raise(signal);
}

// The crash and window-size handlers for the lifetime of the object.
class SignalHandlers {
 public:
  SignalHandlers() {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(crash_signals); ++i) sigaction(crash_signals[i], &action, &saved_crash[i]);
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &saved_resize_);
  }
  ~SignalHandlers() {
    for (std::size_t i = 0; i < std::size(crash_signals); ++i) sigaction(crash_signals[i], &saved_crash[i], nullptr);
    sigaction(SIGWINCH, &saved_resize_, nullptr);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  struct sigaction saved_resize_ {};
};

// A thread that writes what it is given, one frame at a time, with every signal blocked (so
// that handlers run on the program's thread and never break off a frame). One frame can wait
// while the one before is written, so a terminal that reads slower than frames come is always
// busy drawing and never more than a frame behind. A frame is dropped part way when the terminal
// is suspended or the output abandoned (a break, and the terminal takes nothing).
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread([this] { loop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~Output() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Whether post() may be called: no frame waits to be written.
  bool ready() {
    std::lock_guard lock(mutex_);
    return !queued_;
  }
  // Hands bytes over to be written and returns at once (the string gets back spare storage).
  void post(std::string& bytes) {
    std::lock_guard lock(mutex_);
    waiting_.swap(bytes);
    queued_ = true;
    wake_.notify_all();
  }
  // Waits until everything handed over is written; once a break is noted, only a moment more,
  // and what is left then is dropped.
  void wait() {
    std::unique_lock lock(mutex_);
    while (queued_ || writing_) {
      if (pc::pending_break() && pc::break_age() >= break_patience) {
        abandoned_ = true;
        done_.wait_for(lock, std::chrono::milliseconds(2 * writer_poll_ms), [this] { return !writing_; });
        return;
      }
      done_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }
  // Writes bytes on this thread after everything handed over before.
  void write_now(std::string_view bytes) {
    wait();
    write_within(fd_, bytes.data(), bytes.size(), -1);
  }

 private:
  void loop() {
    std::string bytes;
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || queued_; });
      if (!queued_) return;  // stopping, and all is written
      bytes.swap(waiting_);
      queued_ = false;
      writing_ = true;
      lock.unlock();
      write_frame(bytes);
      bytes.clear();
      lock.lock();
      writing_ = false;
      done_.notify_all();
    }
  }
  // Writes a frame, waiting while the terminal takes nothing; drops the rest if suspended or
  // abandoned meanwhile.
  void write_frame(const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0 && !abandoned()) {
      // Said before looking, so that a handler that stops the writer (suspended, then waiting
      // while writing) either is seen here or sees this write through: no byte of a frame
      // follows what the handler writes.
      emergency.writing = 1;
      if (emergency.suspended) {
        emergency.writing = 0;
        return;
      }
      ssize_t n = write(fd_, data, size);
      emergency.writing = 0;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd wait{fd_, POLLOUT, 0};
        poll(&wait, 1, writer_poll_ms);
        continue;
      }
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  bool abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::string waiting_;  // the next bytes to write, if queued_
  bool queued_ = false, writing_ = false, stop_ = false, abandoned_ = false;
  std::thread thread_;
};

// The size of the terminal on fd and the shape of its cells (height over width), 80 x 24 cells
// of the usual 1:2 shape where it does not say.
term::Layout measure(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return term::fit(80, 24, 2);
  double aspect = 2;
  if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    aspect = (double(size.ws_ypixel) / size.ws_row) / (double(size.ws_xpixel) / size.ws_col);
  }
  return term::fit(size.ws_col, size.ws_row, aspect);
}

void append_cursor_to(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

class Terminal : public pc::FrontEnd {
 public:
  explicit Terminal(const TerminalOptions& options)
      : program_(options.program), raw_(isatty(STDIN_FILENO) ? STDIN_FILENO : -1), output_(raw_.out()),
        colour_(term::choose_colours(options.colour, raw_.keys() ? STDIN_FILENO : -1, raw_.out(), asked_)),
        renderer_(colour_.colours) {
    decoder_.feed(asked_, pc::wall_now(), keys_);  // keys typed while the terminal was asked
    show_title();
  }
  ~Terminal() override { restore(); }

  void retrace(const pc::View& view, pc::Input& input) override;
  // While paused the keys are still read (the program gets none) and the picture is drawn again
  // after a resize or a change of the status line.
  void paused(const pc::View& view, pc::Input& input) override { retrace(view, input); }
  void mode_set(const pc::View& view) override;
  void text(const pc::View& view, std::string_view text) override;
  bool can_deliver_keys() const override { return raw_.keys(); }
  bool message(const pc::View& view, std::string_view line) override;
  void finish(const pc::View& view, int status) override;

 private:
  void show_title();
  void read_keys(const pc::View& view, pc::Input& input);
  void point(const term::MouseReport& report, pc::Input& input) const;
  void enter_graphics();
  void leave_graphics();
  void draw_frame(const pc::View& view);
  void append_status(std::string& out, const std::vector<std::string>& lines) const;
  void restore();

  std::string program_;
  RawMode raw_;
  SignalHandlers handlers_;
  Output output_;
  std::string asked_;  // what the terminal sent while it was asked for its colours
  term::ColourDecision colour_;
  term::Renderer renderer_;
  term::KeyDecoder decoder_;
  std::vector<pc::Key> keys_;
  std::vector<term::MouseReport> mice_;
  std::string frame_;
  term::StatusLines status_;  // over the bottom rows: the program's text, the run's own keys
  bool graphics_ = false;
  bool redraw_ = false;  // clear the terminal and send every cell at the next frame
  bool drawn_ = false;   // a frame was shown
  bool restored_ = false;
};

void Terminal::retrace(const pc::View& view, pc::Input& input) {
  read_keys(view, input);
  if (graphics_ && output_.ready()) draw_frame(view);
}

// Over the picture a line the runner says would scroll it and be gone with the alternate
// screen: it shows in the status line instead, and goes to standard error at the end.
bool Terminal::message(const pc::View&, std::string_view line) {
  if (!graphics_ || restored_) return false;  // the terminal shows standard error as it is
  status_.said(line, pc::wall_now());
  return true;
}

// The program's name in the terminal's title for the whole run, the old title saved (OSC 0 sets
// the icon name too). Control characters are left out, so that the name cannot end the sequence.
void Terminal::show_title() {
  std::string bytes = push_title;
  bytes += "\x1b]0;";
  for (char c : program_) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) bytes += c;
  }
  bytes += "\x07";
  emergency.title = 1;
  output_.write_now(bytes);
}

// Keys go to the program, but for the run's own (controls.h), which act on the run.
void Terminal::read_keys(const pc::View& view, pc::Input& input) {
  if (!raw_.keys()) return;
  pc::Nanos now = pc::wall_now();
  decoder_.tick(now, keys_);
  char bytes[256];
  ssize_t n;
  while ((n = read(STDIN_FILENO, bytes, sizeof bytes)) > 0) decoder_.feed({bytes, std::size_t(n)}, now, keys_);
  for (pc::Key key : keys_) {
    if (auto control = pc::control_of(key)) {
      pc::apply(*control, view, input);
    } else {
      input.type(key);
    }
  }
  keys_.clear();
  mice_.clear();
  decoder_.take_mouse(mice_);
  for (const term::MouseReport& report : mice_) point(report, input);
}

// A mouse report: the pointer over the screen pixel at the middle of the cell (beyond the
// picture, the nearest one on its edge); the terminal's left, middle and right buttons are the
// driver's 0, 2 and 1. The wheel is left out.
void Terminal::point(const term::MouseReport& report, pc::Input& input) const {
  const term::Layout& l = renderer_.layout();
  if (l.width <= 0 || l.height <= 0 || (report.code & 64)) return;
  int column = std::clamp(report.column - 1 - l.left, 0, l.width - 1);
  int row = std::clamp(report.row - 1 - l.top, 0, l.height - 1);
  input.mouse_move(pc::nearest_centre(column, pc::screen_width, l.width), pc::nearest_centre(row, pc::screen_height, l.height));
  if (report.code & 32) return;  // a move with a button held
  static constexpr int driver_button[3] = {0, 2, 1};
  int button = report.code & 3;
  if (button < 3) input.mouse_button(driver_button[button], !report.release);
}

void Terminal::mode_set(const pc::View& view) {
  bool graphics = view.graphics();
  if (graphics == graphics_) return;
  graphics ? enter_graphics() : leave_graphics();
}

void Terminal::enter_graphics() {
  emergency.alternate = 1;
  output_.write_now(enter_alternate);
  graphics_ = true;
  redraw_ = true;
  resized = 1;
}

void Terminal::leave_graphics() {
  output_.write_now(restore_graphics);
  emergency.alternate = 0;
  graphics_ = false;
  status_.clear_text();
}

void Terminal::draw_frame(const pc::View& view) {
  if (resized) {
    resized = 0;
    term::Layout layout = measure(STDOUT_FILENO);
    if (!(layout == renderer_.layout())) renderer_.set_layout(layout);
    redraw_ = true;
  }
  const term::Layout& layout = renderer_.layout();
  frame_.clear();
  frame_ += begin_sync;
  bool changed = false;  // the status line of the run's own keys: then all is drawn anew
  std::vector<std::string> status = status_.lines(view, pc::wall_now(), std::max(1, layout.rows / 2), changed);
  redraw_ = redraw_ || changed;
  if (redraw_) {
    frame_ += "\x1b[0m\x1b[2J";
    renderer_.forget();
  }
  renderer_.reserve_rows_from(layout.rows - static_cast<int>(status.size()));
  int sent = renderer_.render(view.memory(), view.dac(), frame_);
  if (sent == 0 && !redraw_) return;
  if (redraw_) append_status(frame_, status);
  redraw_ = false;
  // The cursor waits on the last row, where text the program writes meanwhile will appear.
  frame_ += "\x1b[0m";
  append_cursor_to(frame_, layout.rows - 1, 0);
  frame_ += end_sync;
  output_.post(frame_);
  drawn_ = true;
}

// The status lines across the bottom rows, in reverse video over the picture.
void Terminal::append_status(std::string& out, const std::vector<std::string>& lines) const {
  const term::Layout& layout = renderer_.layout();
  int row = layout.rows - static_cast<int>(lines.size());
  for (const std::string& line : lines) {
    append_cursor_to(out, row++, 0);
    out += "\x1b[0;7m";
    std::size_t width = static_cast<std::size_t>(layout.columns);
    out.append(line, 0, width);
    if (line.size() < width) out.append(width - line.size(), ' ');
  }
}

void Terminal::text(const pc::View&, std::string_view text) {
  if (!graphics_) return;  // the text console: the program's output is already there
  status_.text(text);
  // The text went out where the cursor waited and may have scrolled the picture.
  redraw_ = true;
}

void Terminal::finish(const pc::View&, int) {
  bool in_graphics = graphics_;
  restore();
  // The program ended with the picture on, so what it wrote was seen only over the picture:
  // write it again on the normal screen, where it stays.
  if (emergency.stalled) return;  // a terminal that takes no bytes gets no more
  const std::string& text = status_.picture_text();
  if (in_graphics && !text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  for (const std::string& line : status_.said_lines()) std::fprintf(stderr, "%s\n", line.c_str());
  if (drawn_) {
    std::fprintf(stderr, "%s: the picture was shown in %s, %s\n", program_.c_str(),
                 colour_.colours == Colours::TrueColour ? "24-bit colour" : "the terminal's 256 colours", colour_.why.c_str());
  }
}

void Terminal::restore() {
  if (restored_) return;
  restored_ = true;
  output_.wait();
  emergency_restore();
}

}  // namespace

std::unique_ptr<pc::FrontEnd> make_terminal(const TerminalOptions& options, std::string& why_not) {
  if (!isatty(STDOUT_FILENO)) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  const char* type = std::getenv("TERM");
  if (type && std::strcmp(type, "dumb") == 0) {
    why_not = "the terminal (TERM=dumb) cannot show colours";
    return nullptr;
  }
  return std::make_unique<Terminal>(options);
}

// Sends what puts the screen back (the normal screen, the cursor, the colours) as far as the
// terminal takes it, then the settings. Async-signal-safe.
void put_terminal_back() {
  if (emergency.alternate) {
    write_within(emergency.out, restore_graphics, sizeof restore_graphics - 1, break_patience);
  } else {
    write_within(emergency.out, restore_text, sizeof restore_text - 1, break_patience);
  }
  if (emergency.in >= 0) tcsetattr(emergency.in, TCSANOW, &emergency.original);
}

void emergency_restore() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  int saved_errno = errno;
  // The writer thread writes no more, and a write of its under way ends first (a crash or a late
  // break can come in the middle of a frame).
  emergency.suspended = 1;
  timespec moment{0, pc::ns_per_ms};
  for (int i = 0; i < 100 && emergency.writing; ++i) nanosleep(&moment, nullptr);
  put_terminal_back();
  emergency.alternate = 0;
  if (emergency.title) write_within(emergency.out, pop_title, sizeof pop_title - 1, break_patience);
  emergency.title = 0;
  errno = saved_errno;
}

void suspend_terminal() {
  if (!emergency.armed) return;
  int saved_errno = errno;
  emergency.suspended = 1;
  timespec moment{0, pc::ns_per_ms};
  for (int i = 0; i < 100 && emergency.writing; ++i) nanosleep(&moment, nullptr);
  put_terminal_back();
  errno = saved_errno;
}

void resume_terminal() {
  if (!emergency.armed) return;
  int saved_errno = errno;
  if (emergency.in >= 0) tcsetattr(emergency.in, TCSANOW, &emergency.raw);
  if (emergency.alternate) write_within(emergency.out, enter_alternate, sizeof enter_alternate - 1, break_patience);
  resized = 1;  // the next frame is drawn whole
  emergency.suspended = 0;
  errno = saved_errno;
}

}  // namespace host
