// screen.cpp -- the DAC in 8-bit colour, by the one colour rule.
#include "screen.h"

namespace pc {

namespace {

// dac_to_8bit of every 6-bit component, looked up rather than divided 768 times a frame.
constexpr auto eight_bit = [] {
  std::array<Byte, 64> table{};
  for (int v = 0; v < 64; ++v) table[v] = dac_to_8bit(static_cast<Byte>(v));
  return table;
}();

}  // namespace

std::array<Rgb8, 256> palette_8bit(const Byte* dac) {
  std::array<Rgb8, 256> colours;
  for (int i = 0; i < 256; ++i) {
    colours[i] = {eight_bit[dac[3 * i] & 0x3F], eight_bit[dac[3 * i + 1] & 0x3F], eight_bit[dac[3 * i + 2] & 0x3F]};
  }
  return colours;
}

}  // namespace pc
