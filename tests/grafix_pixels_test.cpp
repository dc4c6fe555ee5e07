// grafix_pixels_test.cpp -- hue-and-intensity pixels, the palette chart, read-back, the key wait
// and the title colours, on an emulated machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics_fixture.h"

namespace {

class PixelsTest : public GraphicsTest {};

TEST_F(PixelsTest, PutPixelPicksTheRampEntryAndWrapsAnyHue) {
  struct {
    Byte hue, intensity;
    int index;
  } const cases[] = {{1, 0, 0},     {1, 35, 35},   {2, 0, 36},    {4, 18, 126},  {7, 0, 216}, {7, 35, 251},
                     {0, 0, 220},   {0, 31, 251},  {0, 32, 252},  {0, 35, 255},  {8, 3, 255}, {8, 4, 0},
                     {8, 35, 31},   {9, 0, 32},    {9, 35, 67},   {255, 0, 184}, {255, 35, 219}};
  for (const auto& c : cases) {
    machine.vga.memory[10 * 320 + 10] = 77;
    PutPixel(10, 10, c.hue, c.intensity);
    EXPECT_EQ(At(10, 10), c.index) << "hue " << int(c.hue) << ", intensity " << int(c.intensity);
  }
}

TEST_F(PixelsTest, PutPixelOffTheScreenDrawsNothingAndReturns) {
  auto before = machine.vga.memory;
  for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, 200}, {0, -1}}) PutPixel(int16_t(x), int16_t(y), 1, 0);
  EXPECT_EQ(machine.vga.memory, before);
}

// The chart's blocks, computed from where the chart says they are: hue h, intensity i at columns
// 5h..5h+3, rows 187-5i..190-5i.
int ChartIndex(int x, int y) {
  for (int h = 1; h <= 7; ++h)
    for (int i = 0; i <= 35; ++i)
      if (x >= 5 * h && x <= 5 * h + 3 && y >= 187 - 5 * i && y <= 190 - 5 * i) return (h - 1) * 36 + i;
  return -1;
}

TEST_F(PixelsTest, DisplayPaletteDrawsTheBlocksAndLeavesTheGaps) {
  machine.vga.memory.fill(77);
  DisplayPalette();
  int written = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int index = ChartIndex(x, y);
      if (index >= 0) ++written;
      ASSERT_EQ(At(x, y), index >= 0 ? index : 77) << x << "," << y;
    }
  }
  EXPECT_EQ(written, 4032);
  // Corners and gaps by name.
  EXPECT_EQ(At(5, 190), 0);
  EXPECT_EQ(At(8, 187), 0);
  EXPECT_EQ(At(5, 12), 35);
  EXPECT_EQ(At(35, 190), 216);
  EXPECT_EQ(At(38, 12), 251);
  EXPECT_EQ(At(20, 100), 126);
  for (auto [x, y] : {std::pair{9, 100}, {34, 100}, {5, 186}, {5, 16}, {4, 190}, {39, 190}, {5, 11}, {5, 191}})
    EXPECT_EQ(At(x, y), 77) << x << "," << y;
  // A second chart over the first changes nothing, and the palette was never touched.
  auto once = machine.vga.memory;
  auto dac = machine.vga.dac;
  DisplayPalette();
  EXPECT_EQ(machine.vga.memory, once);
  EXPECT_EQ(machine.vga.dac, dac);
}

TEST_F(PixelsTest, GetPixelReadsBackEveryIndex) {
  for (int c = 0; c < 256; ++c) {
    Plot(int16_t(c), int16_t(c % 200), Byte(c));
    EXPECT_EQ(GetPixel(int16_t(c), int16_t(c % 200)), c);
  }
  Plot(319, 199, 200);
  EXPECT_EQ(GetPixel(319, 199), 200);
}

TEST_F(PixelsTest, GetPixelPassesTheRegistersItDoesNotSet) {
  reg.h.bh = 5;
  reg.h.bl = 0x6C;
  reg.x.si = 0x1234;
  reg.x.di = 0xBEEF;
  Plot(3, 4, 0xA5);
  EXPECT_EQ(GetPixel(3, 4), 0xA5);
  // The BIOS hands back what it was given in every register but AL.
  EXPECT_EQ(reg.h.bh, 5);
  EXPECT_EQ(reg.h.bl, 0x6C);
  EXPECT_EQ(reg.x.si, 0x1234);
  EXPECT_EQ(reg.x.di, 0xBEEF);
  EXPECT_EQ(reg.x.cx, 3);
  EXPECT_EQ(reg.x.dx, 4);
  EXPECT_EQ(reg.h.ah, 0x0D);
  // Off-screen columns go to the BIOS as they are, neither refused nor clipped.
  GetPixel(-1, 0);
  EXPECT_EQ(reg.x.cx, 0xFFFF);
  GetPixel(320, 0);
  EXPECT_EQ(reg.x.cx, 0x140);
}

TEST_F(PixelsTest, WaitForKeyReadsUntilAByteOtherThanZero) {
  struct {
    std::vector<Byte> typed;
    std::size_t left;  // codes still queued afterwards
  } const cases[] = {
      {{'q', 'r'}, 1},
      {{0, 0x48, 'r'}, 1},     // an extended key: both of its codes
      {{0, 0, 'a', 'r'}, 1},   // zero, zero, then a letter: three reads
      {{0xE0, 'r'}, 1},        // negative as a signed byte, but not zero
      {{'z'}, 0},
  };
  for (const auto& c : cases) {
    for (Byte code : c.typed) machine.keyboard.type(code);
    WaitForKey();
    EXPECT_EQ(machine.keyboard.pending(), c.left);
    while (machine.keyboard.waiting()) machine.keyboard.read();
  }
}

// Records the attribute that every screen clear used.
class ClearWatcher : public pc::FrontEnd {
 public:
  explicit ClearWatcher(std::vector<Byte>& clears) : clears_(clears) {}
  void clear_screen(const pc::View& view) override { clears_.push_back(view.text_attribute()); }

 private:
  std::vector<Byte>& clears_;
};

TEST_F(PixelsTest, TitleClearsInYellowOnBlueWhateverWasSet) {
  std::vector<Byte> clears;
  machine.attach(std::make_unique<ClearWatcher>(clears));
  SetMode(3);
  for (Byte before : {Byte(0x07), Byte(0x8C), Byte(0xF0), Byte(0x1E)}) {
    machine.console.attribute = before;
    Title();
    EXPECT_EQ(machine.console.attribute, 0x1E) << int(before);
  }
  EXPECT_EQ(clears, std::vector<Byte>(4, 0x1E));
  EXPECT_EQ(machine.vga.mode, pc::mode_text);
}

}  // namespace
