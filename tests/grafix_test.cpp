// grafix_test.cpp -- the kernel's modes, pixels, palettes and loads, on an emulated machine.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "graphics_fixture.h"

namespace {

// Calls the mode, pixel and palette routines and checks what they leave behind in the emulated
// machine: its video memory, DAC, mode, registers and clock. Tests begin from the state the
// fixture has set up, which is why the first two check the ramps without calling anything. The
// routines and the tests share the globals pal, reg and inreg, and comparing the DAC with pal byte
// for byte shows that a palette was really loaded.
class GrafixTest : public GraphicsTest {};

struct Entry {
  int index, red, green, blue;
};

void ExpectEntries(const RGB* palette, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    EXPECT_EQ(palette[e.index].Red, e.red) << "entry " << e.index;
    EXPECT_EQ(palette[e.index].Grn, e.green) << "entry " << e.index;
    EXPECT_EQ(palette[e.index].Blu, e.blue) << "entry " << e.index;
  }
}

TEST_F(GrafixTest, InitGraphicsBuildsTheSevenRampsAndLoadsThem) {
  EXPECT_EQ(machine.vga.mode, pc::mode_graphics);
  EXPECT_EQ(XRes, 320);
  EXPECT_EQ(YRes, 200);
  // The offset of the last row's first pixel: 199 * 320 = 63680.
  EXPECT_EQ(PreCalcY[199], 63680);
  // The top of each ramp, the start of the next, and the four unused entries.
  ExpectEntries(pal, {{35, 0, 0, 63},
                      {36, 0, 0, 0},
                      {71, 0, 63, 0},
                      {107, 0, 63, 63},
                      {143, 63, 0, 0},
                      {179, 63, 0, 63},
                      {215, 63, 63, 0},
                      {251, 63, 63, 63},
                      {252, 0, 0, 0},
                      {253, 0, 0, 0},
                      {254, 0, 0, 0},
                      {255, 0, 0, 0}});
  // 256 entries of three bytes; this needs RGB to stay unpadded and in the DAC's byte order.
  EXPECT_EQ(std::memcmp(machine.vga.dac.data(), pal, 768), 0);
}

TEST_F(GrafixTest, RampLevelsAreRoundedMultiplesOf1Point8) {
  // Entry k is 1.8 * k rounded to nearest: 3 gives 5.4, so 5; 35 gives 63. No product ends in
  // exactly one half.
  const int expected[36] = {0,  2,  4,  5,  7,  9,  11, 13, 14, 16, 18, 20, 22, 23, 25, 27, 29, 31,
                            32, 34, 36, 38, 40, 41, 43, 45, 47, 49, 50, 52, 54, 56, 58, 59, 61, 63};
  for (int k = 0; k < 36; ++k) {
    EXPECT_EQ(pal[k].Blu, expected[k]) << k;
    // The seventh ramp starts at 6 * 36 = 216.
    EXPECT_EQ(pal[216 + k].Red, expected[k]) << k;
  }
}

TEST_F(GrafixTest, InitPalette2LeavesTheLastFourEntries) {
  // Seven ramps of 36 fill entries 0 to 251, so these markers must survive.
  for (int i = 252; i < 256; ++i) pal[i] = RGB{1, 2, 3};
  InitPalette2(pal);
  ExpectEntries(pal, {{252, 1, 2, 3}, {253, 1, 2, 3}, {254, 1, 2, 3}, {255, 1, 2, 3}});
}

TEST_F(GrafixTest, InitPaletteIsFourRampsOf64) {
  InitPalette(pal);
  ExpectEntries(pal, {{63, 63, 63, 63}, {64, 0, 0, 0}, {127, 63, 0, 0}, {128, 0, 0, 0}, {191, 0, 63, 0}, {255, 0, 0, 63}});
}

TEST_F(GrafixTest, PlotStoresOnTheScreenAndDropsEverythingElse) {
  Plot(319, 199, 200);
  EXPECT_EQ(machine.vga.memory[63999], 200);
  Plot(0, 0, 1);
  EXPECT_EQ(machine.vga.memory[0], 1);
  auto before = machine.vga.memory;
  // An offset check alone would let (320, 0) through as the first pixel of row 1.
  for (auto [x, y] : {std::pair{320, 0}, {0, 200}, {-1, 5}, {5, -1}, {-32768, -32768}, {32767, 32767}})
    Plot(static_cast<int16_t>(x), static_cast<int16_t>(y), 9);
  EXPECT_EQ(machine.vga.memory, before);
}

TEST_F(GrafixTest, CyclePaletteRotatesTowardsLowerIndicesAndLoads) {
  // Entry 255 starts as 63 and entry 0 as 0, so one step must carry that 0 round to the end.
  for (int i = 0; i < 256; ++i) pal[i] = RGB{static_cast<Byte>(i % 64), 0, 0};
  PaletteRegister start;
  std::memcpy(start, pal, sizeof start);
  CyclePalette(pal);
  ExpectEntries(pal, {{0, 1, 0, 0}, {255, 0, 0, 0}});
  EXPECT_EQ(std::memcmp(machine.vga.dac.data(), pal, 768), 0);
  // With the call above this makes 256 steps, a full turn.
  for (int i = 1; i < 256; ++i) CyclePalette(pal);
  EXPECT_EQ(std::memcmp(start, pal, sizeof start), 0);
}

TEST_F(GrafixTest, SetPaletteLeavesVideoMemoryAndSegmentsAlone) {
  Plot(10, 10, 5);
  auto before = machine.vga.memory;
  // A value other than the code segment, so the check below proves it was overwritten.
  inreg.cs = 0x4321;
  SetPalette(pal);
  EXPECT_EQ(machine.vga.memory, before);
  EXPECT_EQ(inreg.cs, pc::code_segment);  // as segread stored it
  EXPECT_EQ(inreg.es, inreg.ds);
  EXPECT_EQ(reg.x.cx, 256);
}

TEST_F(GrafixTest, SetModePassesOnlyTheLowByte) {
  SetMode(3);
  EXPECT_EQ(machine.vga.mode, pc::mode_text);
  // The low byte of 0x113 is 0x13.
  SetMode(0x113);
  EXPECT_EQ(machine.vga.mode, pc::mode_graphics);
}

TEST_F(GrafixTest, ExitGraphicsBeepsHalfASecondThenTextMode) {
  pc::Nanos start = machine.now();
  ExitGraphics();
  EXPECT_EQ(machine.vga.mode, pc::mode_text);
  EXPECT_EQ(machine.speaker.divisor, 0u);
  EXPECT_GE(machine.now() - start, 500 * pc::ns_per_ms);
}

}  // namespace
