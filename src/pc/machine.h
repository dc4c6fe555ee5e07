// machine.h -- the emulated PC: its devices, its clock and the front ends that watch it.
//
// One Machine holds all machine state in plain device structs. The calls of pc.h reach it through
// pc::current. Front ends (a window, a terminal, recorders, a key script) attach to it and see
// frames at every vertical retrace, tones, mode switches and program text; they put keys into the
// keyboard queue. Nothing here knows SDL or the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc.h"

namespace pc {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_bytes = screen_width * screen_height;
constexpr Byte mode_graphics = 0x13;  // 320 x 200, 256 colours
constexpr Byte mode_text = 0x03;      // 80 x 25 colour text

// Time on the emulated clock, in nanoseconds since the machine was switched on.
using Nanos = std::int64_t;
constexpr Nanos ns_per_ms = 1'000'000;
constexpr Nanos ns_per_s = 1'000'000'000;

// The start of vertical retrace number k: 25.175 MHz / 8 dots / 100 characters / 449 lines, so
// 70.086 Hz, a period of 1796 / 125875 s. Exact in integers, with no drift.
constexpr Nanos retrace_time(std::int64_t k) { return k * 14'268'123 + k * 17'375 / 125'875; }

// The PC timer's input clock; the speaker's divisor divides it.
constexpr std::uint32_t timer_hz = 1'193'182;

// A 6-bit DAC component as an 8-bit colour: the one rule every front end and recorder uses.
constexpr Byte dac_to_8bit(Byte v) { return static_cast<Byte>((v * 255 + 31) / 63); }

// VGA: video memory, the DAC and the display mode.
struct Vga {
  std::array<Byte, 65536> memory{};
  std::array<Byte, 768> dac{};  // red, green, blue of register 0, then 1, ...; 6 bits each
  Byte mode = mode_text;
};

// The keyboard queue, codes as getch returns them. It grows rather than drop a key; kbhit is a
// comparison of two indices.
struct Keyboard {
  std::vector<Byte> codes;
  std::size_t head = 0;    // next code to read
  std::size_t queued = 0;  // codes not yet read: what a key test looks at

  bool waiting() const { return queued != 0; }
  void type(Byte code) {
    codes.push_back(code);
    ++queued;
  }
  void type_extended(Byte scan) {
    type(0);
    type(scan);
  }
  Byte read();
  std::size_t pending() const { return queued; }
};

// The PC speaker: a square wave from timer channel 2, or silence.
struct Speaker {
  std::uint32_t divisor = 0;  // 0 when silent; otherwise the timer divisor, 1..65536
  double frequency() const { return divisor ? double(timer_hz) / divisor : 0.0; }
};

// The text console: the current text attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Console {
  Byte attribute = 0x07;
};

// Pacing of the emulated processor against the clock.
enum class Pace { Headless, RealTime, Max };

// The clock. Costs are what one call takes in emulated time at the chosen speed.
struct Clock {
  Nanos now = 0;
  Nanos deadline = 0;          // when Machine::poll must next run
  std::int64_t next_retrace = 0;  // number of the next retrace
  Nanos key_test_cost = 40'000;   // one kbhit
  Nanos service_cost = 10'000;    // one int86 call
};

struct Machine;

// Something that watches the machine: a window, a terminal, a recorder, a key script. Every
// callback runs on the program's thread, in emulated-time order.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // At every vertical retrace, after a pending DAC load took effect. Input is pumped here.
  virtual void retrace(Machine&) {}
  // The speaker changed (divisor 0: silent).
  virtual void tone(Machine&, std::uint32_t /*divisor*/) {}
  // The display mode was set (the new mode is in machine.vga.mode).
  virtual void mode_set(Machine&) {}
  // The program wrote text to standard output.
  virtual void text(Machine&, std::string_view) {}
  // The program cleared the text screen in the current text attribute (machine.console).
  virtual void clear_screen(Machine&) {}
  // The next emulated time at which this front end wants wake(); Nanos max for never.
  virtual Nanos wake_time() const;
  virtual void wake(Machine&) {}
  // The program is waiting for a key: false if this front end can never deliver one.
  virtual bool can_deliver_keys() const { return false; }
  // The run has ended with that status; flush and close everything. Called once.
  virtual void finish(Machine&, int /*status*/) {}
};

// Thrown to end the program: pc::exit, a break request, a headless run that cannot go on.
struct Exit {
  int status;
};

struct Machine {
  Vga vga;
  Keyboard keyboard;
  Speaker speaker;
  Console console;
  Clock clock;
  Pace pace = Pace::Headless;
  double speed = 1.0;
  // Headless runs end with status 3 this long after the last front-end event (the key script).
  Nanos idle_limit = 60 * ns_per_s;
  std::vector<std::unique_ptr<FrontEnd>> front_ends;

  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void set_speed(double factor);  // the processor factor times faster; retrace keeps its rate
  FrontEnd& attach(std::unique_ptr<FrontEnd> front_end);

  // Runs every event due by clock.now (retraces, front-end wakes, break requests, limits).
  void poll();
  // Moves the clock to t, running every event due on the way.
  void advance_to(Nanos t);
  // Moves the clock to the next retrace and returns with it pending (not yet run).
  void wait_for_retrace();
  // Costs one service call of emulated time.
  void spend(Nanos cost);

  // Notifications from the BIOS and the devices to the front ends.
  void notify_mode_set();
  void notify_tone();
  void notify_text(std::string_view text);
  void notify_clear();
  void finish(int status);

  // Data segment placements for service calls (see pc::data_offset).
  struct Placement {
    const Byte* host;
    Word offset;
    std::uint32_t size;
  };
  std::vector<Placement> placements;
  Word next_offset = 0x100;
  Byte read_data(Word segment, Word offset) const;
  const Byte* data_span(Word segment, Word offset, std::uint32_t bytes) const;

  // A break request (signal, window closed) to be acted on at the next event: exit status.
  int break_status = 0;

  // How the machine waits while it is ahead of the wall clock (real-time pace, and delays at max
  // pace). Null: the thread sleeps. A host that must not block, such as a browser page that has
  // to get control back to draw and to take keys, gives a function that yields to it instead.
  void (*sleep)(Nanos duration) = nullptr;

 private:
  Nanos wall_start_ = 0;
  Nanos idle_since_ = 0;
  bool finished_ = false;
  Nanos next_wake() const;
  Nanos idle_deadline() const;
  void run_retrace();
  void pace_wall_clock();
  void sleep_for(Nanos duration);
  void schedule();
};

// The machine that the calls of pc.h use. pc::run sets it; tests attach their own with Attach.
extern Machine* current;

// Makes a machine current for the lifetime of this object.
class Attach {
 public:
  explicit Attach(Machine& machine);
  ~Attach();
  Attach(const Attach&) = delete;
  Attach& operator=(const Attach&) = delete;

 private:
  Machine* previous_;
};

// The data segment number that segread reports (and the program's other segments).
constexpr Word data_segment = 0x1000;
constexpr Word code_segment = 0x0800;
constexpr Word video_segment = 0xA000;

// The standard DAC colours of mode 13h and of the text mode.
std::array<Byte, 768> standard_palette(Byte mode);

// Host wall-clock time for pacing, in nanoseconds (monotonic).
Nanos wall_now();

// Set by the signal handlers; Machine::poll turns it into a break.
extern volatile int pending_signal;

}  // namespace pc
