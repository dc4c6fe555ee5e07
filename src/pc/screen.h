// screen.h -- the emulated screen as every front end and recorder shows it: its size, the one
// colour rule, the shape of the picture on a VGA monitor and nearest-centre sampling.
//
// The window, the terminal, the browser and the recorders all draw the same 320 x 200 indices
// through the same DAC; what they share lives here, once.
#pragma once

#include <array>
#include <cstdint>

#include "pc.h"

namespace pc {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_bytes = screen_width * screen_height;
constexpr Byte mode_graphics = 0x13;  // 320 x 200, 256 colours
constexpr Byte mode_text = 0x03;      // 80 x 25 colour text
constexpr int dac_bytes = 768;        // red, green, blue of register 0, then 1, ...; 6 bits each

// A 6-bit DAC component as an 8-bit colour: the one rule every front end and recorder uses.
constexpr Byte dac_to_8bit(Byte v) { return static_cast<Byte>((v * 255 + 31) / 63); }

// One colour in 8 bits a component.
struct Rgb8 {
  Byte red, green, blue;
  bool operator==(const Rgb8&) const = default;
};

// The 256 DAC registers in 8-bit colour by dac_to_8bit (each component's low 6 bits).
std::array<Rgb8, 256> palette_8bit(const Byte* dac);

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

// The shape of a screen pixel: as a VGA monitor showed mode 13h (the 320 x 200 picture filling a
// 4:3 screen, each pixel 5:6), or square.
enum class Aspect { Vga, Square };

// The picture at scale 1: 320 x 240 for the VGA monitor's 4:3, 320 x 200 for square pixels.
constexpr Size display_size(Aspect aspect) {
  return aspect == Aspect::Square ? Size{screen_width, screen_height} : Size{320, 240};
}

// Nearest-centre sampling: of `count` target positions showing `source` positions, the source
// position that position i (0-based) shows is the one under its centre.
constexpr int nearest_centre(int i, int source, int count) { return (2 * i + 1) * source / (2 * count); }

}  // namespace pc
