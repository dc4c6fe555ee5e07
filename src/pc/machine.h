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
#include "scan_codes.h"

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
// comparison of two indices. Beside each code it keeps what the BIOS keyboard service (16h)
// reports for it: the key's scan code, and which part of a key the code is.
struct Keyboard {
  enum Part : Byte { Whole, ExtendedHead, ExtendedTail };  // a key, or the 0 / scan code of one
  struct Key {
    Byte scan;
    Part part;
  };
  std::vector<Byte> codes;
  std::vector<Key> keys;   // one for each code
  std::size_t head = 0;    // next code to read
  std::size_t queued = 0;  // codes not yet read: what a key test looks at

  bool waiting() const { return queued != 0; }
  // A key that types the character `code`, with the scan code of its key on a US layout.
  void type(Byte code) { push(code, {scan_code_of(code), Whole}); }
  // A key with no character (cursor keys, F1 ..): 0, then its scan code.
  void type_extended(Byte scan) {
    push(0, {scan, ExtendedHead});
    push(scan, {scan, ExtendedTail});
  }
  Byte read();
  std::size_t pending() const { return queued; }
  // The next key as the BIOS reports it: the scan code in the high byte, the character (0 for
  // an extended key) in the low; read_key also removes it (both codes of an extended key, or the
  // rest of one whose 0 getch has read). Only while a key is waiting.
  Word peek_key() const;
  Word read_key();

 private:
  void push(Byte code, Key key) {
    codes.push_back(code);
    keys.push_back(key);
    ++queued;
  }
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
  Nanos port_cost = 1'000;        // one port or memory read or write (inp, outp, peek): a bus cycle
};

// The DAC's port side (3C7h, 3C8h, 3C9h): its index registers, the component counter, and the
// registers written through the ports (or by function 1010h) that show from the next retrace on.
// What a program reads back is the register as written: the pending value where there is one,
// else the shown one (Vga::dac).
struct DacPorts {
  Byte write_index = 0;
  Byte read_index = 0;
  Byte component = 0;  // 0, 1, 2: red, green or blue is the next data access
  Byte state = 0;      // what reading 3C7h gives: 0 after a write to 3C8h, 3 after one to 3C7h
  std::array<Byte, 3> latch{};  // the components written so far for the register at write_index
  std::array<Byte, 768> pending{};
  std::array<bool, 256> dirty{};  // the registers of `pending` not yet shown
  bool any_dirty = false;

  // Data port traffic; `shown` is the DAC as it shows (Vga::dac).
  void write(Word port, Byte value);
  Byte read(Word port, const std::array<Byte, 768>& shown);
  // Register `index` as a program reads it back, component c (0 red, 1 green, 2 blue).
  Byte get(Byte index, int c, const std::array<Byte, 768>& shown) const;
  // Register `index` takes red, green, blue (6 bits each) from the next retrace on.
  void set(Byte index, Byte red, Byte green, Byte blue);
  // Register `index` was just written where it shows (a DAC load): nothing older is pending.
  void forget(Byte index) { dirty[index] = false; }
  // At a retrace: the pending registers become the shown ones.
  void show(std::array<Byte, 768>& shown);
  // A mode set: the index registers and the counter start again, nothing is pending.
  void reset();
};

// The status that reading port 3DAh gives, `since` nanoseconds after the start of a vertical
// retrace: bit 3 during vertical sync, bit 0 whenever the display is disabled (horizontal or
// vertical blanking); see ports.cpp for the timing.
Byte input_status(Nanos since);

// What the BIOS keeps for its services: the cursor of each of the eight display pages, and the
// day of the timer's last read (for its midnight flag).
struct BiosData {
  struct Cursor {
    Byte row = 0, column = 0;
  };
  std::array<Cursor, 8> cursor{};
  std::int64_t day_read = 0;
};

// The timer ticks (1 193 182 / 65 536 Hz, about 18.2 a second) that have passed at time t.
std::int64_t timer_ticks(Nanos t);
constexpr std::int64_t ticks_per_day = 0x1800B0;  // where the BIOS's count wraps at midnight

// The mouse and its driver (interrupt 33h). Positions are the driver's: 0 .. 639 across (a screen
// pixel x reads as 2x, as the driver reports it in mode 13h), 0 .. 199 down, kept within the
// limits a program sets. Nothing draws a cursor; `shown` says whether the driver would.
struct Mouse {
  static constexpr int button_count = 3;  // 0 left, 1 right, 2 middle
  int x = 320, y = 100;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  Byte held = 0;     // bit n: button n is down
  int cursor = -1;   // the driver's show counter: the cursor shows while it is 0
  struct Event {
    Word count = 0;  // presses (or releases) since the program last asked
    int x = 0, y = 0;  // where the last one happened
  };
  std::array<Event, button_count> presses{}, releases{};

  // Input from a front end or a key script: the pointer is over screen pixel (x, y); any values
  // are taken, and land within the limits.
  void move(int screen_x, int screen_y);
  // Button `index` (0 left, 1 right, 2 middle) went down or up; other indices are ignored.
  void button(int index, bool down);
  bool shown() const { return cursor == 0; }

  // What the driver's functions do (see pc.h).
  void reset();
  void show() { cursor = cursor < 0 ? cursor + 1 : 0; }
  void hide() { cursor = cursor > -32768 ? cursor - 1 : cursor; }
  void set_position(int px, int py);
  void set_horizontal_limits(int a, int b);
  void set_vertical_limits(int a, int b);
  // The count and place of button `index`'s presses (or releases), the count then cleared.
  Event take(std::array<Event, button_count>& events, int index);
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
  DacPorts dac_ports;
  BiosData bios;
  Mouse mouse;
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
  // Costs one port access; one that would pass the start of a retrace ends at that start, so a
  // program polling 3DAh sees the retrace from its first nanosecond.
  void spend_port();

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
    Byte* writable = nullptr;  // the same bytes when the program placed them to be written
  };
  std::vector<Placement> placements;
  Word next_offset = 0x100;
  Byte read_data(Word segment, Word offset) const;
  const Byte* data_span(Word segment, Word offset, std::uint32_t bytes) const;
  // A service's store to segment:offset: into video memory, into a writable placement, or
  // nowhere (a read-only placement, or bytes nothing is placed at).
  void write_data(Word segment, Word offset, Byte value);

  // A break request (signal, window closed) to be acted on at the next event: exit status.
  int break_status = 0;

 private:
  Nanos wall_start_ = 0;
  Nanos idle_since_ = 0;
  bool finished_ = false;
  Nanos next_wake() const;
  Nanos idle_deadline() const;
  void run_retrace();
  void pace_wall_clock();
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
