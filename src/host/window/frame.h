// frame.h -- the emulated screen as a window shows it: picture layout and nearest-centre drawing.
//
// Nothing here knows SDL: the window hands in its pixel memory and the bit positions of its colour
// channels. The benchmark drives the same code.
#pragma once

#include <cstdint>
#include <vector>

#include "screen.h"

namespace host {

using pc::Size;

struct Rect {
  int x, y, width, height;
};

// The largest whole multiple of the base size within 80% of a desktop of that size; at least 1.
int default_scale(Size desktop, pc::Aspect aspect);

// The largest rectangle of the picture's shape that fits a target of that size, centred in it.
Rect letterbox(Size target, pc::Aspect aspect);

// Bit positions of red, green and blue in a 32-bit pixel, and the bits always set (alpha).
struct PixelLayout {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  std::uint32_t opaque = 0;
};

// Draws the 320 x 200 indexed screen into a 32-bit target: the picture letterboxed in black,
// every target pixel the colour of its nearest screen pixel, colours by pc::dac_to_8bit.
class FrameDrawer {
 public:
  // Lays the picture out for a target of that size; cheap when the size did not change.
  void layout(Size target, pc::Aspect aspect);
  Size target() const { return target_; }
  Rect picture() const { return picture_; }

  // Draws screen (64 000 colour indices) through dac (768 six-bit components) into pixels, whose
  // rows are pitch bytes apart. The target must have the size last laid out.
  void draw(const Byte* screen, const Byte* dac, const PixelLayout& format, void* pixels, int pitch) const;
  // Draws only the picture rows that show screen rows first .. end - 1, as draw() would, and
  // returns the rectangle of the target they cover (empty if none does).
  Rect draw_rows(const Byte* screen, const Byte* dac, const PixelLayout& format, void* pixels, int pitch, int first,
                 int end) const;

 private:
  void draw_picture_rows(const Byte* screen, const std::uint32_t* colour, Byte* pixels, int pitch, std::size_t from,
                         std::size_t to) const;
  void draw_bars(std::uint32_t black, Byte* pixels, int pitch) const;
  void spread(const std::uint32_t* row, std::uint32_t* line) const;

  Size target_{0, 0};
  pc::Aspect aspect_ = pc::Aspect::Vga;
  Rect picture_{0, 0, 0, 0};
  int repeat_ = 0;                      // picture columns per screen column, 0 if not whole
  std::vector<std::uint16_t> columns_;  // screen column of each picture column
  std::vector<std::uint16_t> rows_;     // screen row of each picture row
};

}  // namespace host
