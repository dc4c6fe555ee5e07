// speaker_wave.h -- the PC speaker's square wave as 48 kHz samples, in integers from emulated time.
//
// The WAV recorder and the video recorder's sound track both render the speaker through this one
// function, so the two agree sample for sample.
#pragma once

#include <cstdint>

#include "devices.h"

namespace host {

// Sample n stands for the time n / 48 000 s. While a tone of divisor d plays, the timer's square
// wave is high for the first (d + 1) / 2 of every d timer ticks counted from the tone's start;
// high is +8000, low -8000, silence 0.
struct SpeakerWave {
  static constexpr int sample_rate = 48'000;
  static constexpr std::int16_t amplitude = 8000;

  std::uint32_t divisor = 0;  // the tone playing, 0 for silence
  pc::Nanos start = 0;        // when it started

  // The speaker changed at time now (divisor 0: silent).
  void set(std::uint32_t new_divisor, pc::Nanos now) {
    divisor = new_divisor;
    start = now;
  }

  // Sample n of the current tone. Time is counted in thirds of a nanosecond, in which sample n
  // falls at exactly n x 62 500; timer ticks since the tone began follow by exact integer division.
  std::int16_t sample(std::int64_t n) const {
    constexpr std::int64_t thirds_per_s = 3 * pc::ns_per_s;
    if (divisor == 0) return 0;
    std::int64_t thirds = n * 62'500 - 3 * start;
    std::int64_t ticks =
        thirds / thirds_per_s * pc::timer_hz + thirds % thirds_per_s * pc::timer_hz / thirds_per_s;
    bool high = static_cast<std::uint64_t>(ticks) % divisor < (divisor + 1) / 2;
    return high ? amplitude : static_cast<std::int16_t>(-amplitude);
  }
};

// The number of samples whose time n / 48 000 s lies before t.
constexpr std::int64_t samples_before(pc::Nanos t) {
  constexpr std::int64_t ns_per_6_samples = 125'000;
  return t <= 0 ? 0 : (t * 6 + ns_per_6_samples - 1) / ns_per_6_samples;
}

}  // namespace host
