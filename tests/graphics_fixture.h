// graphics_fixture.h -- a fresh emulated machine for a kernel test, in graphics mode.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "grafix.h"
#include "machine.h"

// The machine is current for the test; the register blocks start at zero, as at program start,
// and InitGraphics has run with the seven ramps built into pal and loaded.
class GraphicsTest : public ::testing::Test {
 protected:
  pc::Machine machine;
  pc::Attach attach{machine};
  PaletteRegister pal{};

  void SetUp() override {
    std::memset(&reg, 0, sizeof reg);
    std::memset(&inreg, 0, sizeof inreg);
    InitGraphics(pal);
  }
  // The colour index of the pixel (x, y).
  Byte At(int x, int y) const { return machine.vga.memory[y * 320 + x]; }
};
