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
// looks at the count of codes not yet read.
struct Keyboard {
  std::vector<Byte> codes;
  std::size_t head = 0;    // next code to read
  std::size_t queued = 0;  // codes not yet read: what a key test looks at

  bool waiting() const { return queued != 0; }
  void type(Byte code) {
    codes.push_back(code);
    ++queued;
  }
  // A character key as its code; an extended key as 0 and then its scan code.
  void type(Key key) {
    if (key.extended) type(Byte{0});
    type(key.code);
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

// How fast the emulated processor runs: a factor over the default speed (the 70 Hz retrace keeps
// its rate), or max, where nothing is paced and the clock follows the wall clock.
struct Speed {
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

  Nanos now = 0;
  Nanos deadline = 0;             // when Machine::poll must next run
  std::int64_t next_retrace = 0;  // number of the next retrace
  Nanos key_test_cost = default_key_test_cost;
  Nanos service_cost = default_service_cost;
  std::int64_t key_tests_left = 1;     // key tests to run before the machine must poll
  std::int64_t key_tests_granted = 1;  // of which this many were granted at the last settling

  // The costs for a processor running at that speed.
  void set_speed(const Speed& speed);
};

}  // namespace pc
