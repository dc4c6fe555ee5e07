// devices.h -- the emulated PC's devices as plain structs: VGA, keyboard, speaker, text console
// and the clock, with the speed the processor runs at.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "keys.h"
#include "screen.h"

namespace pc {

// Time on the emulated clock, in nanoseconds since the machine was switched on.
using Nanos = std::int64_t;
constexpr Nanos ns_per_ms = 1'000'000;
constexpr Nanos ns_per_s = 1'000'000'000;

// The start of vertical retrace number k: 25.175 MHz / 8 dots / 100 characters / 449 lines, so
// 70.086 Hz, a period of 1796 / 125875 s. Exact in integers, with no drift.
constexpr Nanos retrace_time(std::int64_t k) { return k * 14'268'123 + k * 17'375 / 125'875; }

// Host wall-clock time, in nanoseconds (monotonic): for pacing, never for what is recorded.
Nanos wall_now();

// The PC timer's input clock; the speaker's divisor divides it.
constexpr std::uint32_t timer_hz = 1'193'182;

// VGA: video memory, the DAC and the display mode.
struct Vga {
  std::array<Byte, 65536> memory{};
  std::array<Byte, dac_bytes> dac{};  // red, green, blue of register 0, then 1, ...; 6 bits each
  Byte mode = mode_text;
};

// The keyboard queue, codes as getch returns them. It grows rather than drop a key; a key test
// looks at the count of codes not yet read. Beside each code it keeps what the BIOS keyboard
// service (16h) reports for it: the key's scan code, and which part of a key the code is.
struct Keyboard {
  enum Part : Byte { Whole, ExtendedHead, ExtendedTail };  // a key, or the 0 / scan code of one
  struct Entry {
    Byte scan;
    Part part;
  };
  std::vector<Byte> codes;
  std::vector<Entry> keys;  // one for each code
  std::size_t head = 0;     // next code to read
  std::size_t queued = 0;   // codes not yet read: what a key test looks at

  bool waiting() const { return queued != 0; }
  // A key that types the character `code`, with the scan code of its key on a US layout.
  void type(Byte code) { push(code, {scan_code_of(code), Whole}); }
  // A key with no character (cursor keys, F1 ..): 0, then its scan code.
  void type_extended(Byte scan) {
    push(0, {scan, ExtendedHead});
    push(scan, {scan, ExtendedTail});
  }
  void type(Key key) { key.extended ? type_extended(key.code) : type(key.code); }
  Byte read();
  std::size_t pending() const { return queued; }
  // The next key as the BIOS reports it: the scan code in the high byte, the character (0 for
  // an extended key) in the low; read_key also removes it (both codes of an extended key, or the
  // rest of one whose 0 getch has read). Only while a key is waiting.
  Word peek_key() const;
  Word read_key();

 private:
  void push(Byte code, Entry key) {
    codes.push_back(code);
    keys.push_back(key);
    ++queued;
  }
};

// The PC speaker: a square wave from timer channel 2, or silence.
struct Speaker {
  std::uint32_t divisor = 0;  // 0 when silent; otherwise the timer divisor, 1..65536
  Nanos since = 0;            // the emulated time the divisor was set at
  double frequency() const { return divisor ? double(timer_hz) / divisor : 0.0; }
};

// The text console: the current text attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Console {
  Byte attribute = 0x07;
};

// How fast the emulated processor runs: a factor over the default speed (the 70 Hz retrace keeps
// its rate), or max, where nothing is paced and the clock follows the wall clock.
struct Speed {
  // The factors a user may ask for.
  static constexpr double least_factor = 0.01, most_factor = 1000;
  // The factor that max stands for: every call is as good as free.
  static constexpr double max_factor = 1e6;
  double factor = 1.0;
  bool max = false;
};

// Pacing of the emulated clock: headless (the emulated clock alone, as fast as the host allows),
// real time (sleeping whenever it is ahead of the wall clock), or max (following the wall clock).
enum class Pace { Headless, RealTime, Max };

// The clock. Costs are what one call takes in emulated time at the chosen speed.
//
// A key test only counts down the tests granted until the next deadline, so that it is a
// decrement and a branch; the time the tests took is added to `now` when the machine is next
// entered (Machine::settle). Inside the machine, and in every front-end callback, `now` is exact.
struct Clock {
  // What a call costs at the default speed.
  static constexpr Nanos default_key_test_cost = 40'000;  // one kbhit
  static constexpr Nanos default_service_cost = 10'000;   // one int86 call
  static constexpr Nanos default_port_cost = 1'000;       // one port or memory access: a bus cycle

  Nanos now = 0;
  Nanos deadline = 0;             // when Machine::poll must next run
  std::int64_t next_retrace = 0;  // number of the next retrace
  Nanos key_test_cost = default_key_test_cost;
  Nanos service_cost = default_service_cost;
  Nanos port_cost = default_port_cost;
  double key_test_rate = 1.0 / default_key_test_cost;  // key tests a nanosecond
  std::int64_t key_tests_left = 1;     // key tests to run before the machine must poll
  std::int64_t key_tests_granted = 1;  // of which this many were granted at the last settling

  // The costs for a processor running at that speed.
  void set_speed(const Speed& speed);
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
  std::array<Byte, dac_bytes> pending{};
  std::array<bool, 256> dirty{};  // the registers of `pending` not yet shown
  bool any_dirty = false;

  // Data port traffic; `shown` is the DAC as it shows (Vga::dac).
  void write(Word port, Byte value);
  Byte read(Word port, const std::array<Byte, dac_bytes>& shown);
  // Register `index` as a program reads it back, component c (0 red, 1 green, 2 blue).
  Byte get(Byte index, int c, const std::array<Byte, dac_bytes>& shown) const;
  // Register `index` takes red, green, blue (6 bits each) from the next retrace on.
  void set(Byte index, Byte red, Byte green, Byte blue);
  // Register `index` was just written where it shows (a DAC load): nothing older is pending.
  void forget(Byte index) { dirty[index] = false; }
  // At a retrace: the pending registers become the shown ones.
  void show(std::array<Byte, dac_bytes>& shown);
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

}  // namespace pc
