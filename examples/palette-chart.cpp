// palette-chart.cpp -- the seven colour ramps of the graphics kernel, drawn as a chart.
//
// Run it and press a key to end it, or headless:
//   palette-chart --video none --keys "1s shot:chart.png 100ms a"
#include "grafix.h"

static PaletteRegister Palette;  // the palette table; InitGraphics fills and loads it

static int PaletteChart() {
  InitGraphics(Palette);  // 320 x 200 in 256 colours, the seven ramps loaded
  DisplayPalette();       // one column of blocks per hue, darkest at the bottom
  WaitForKey();
  ExitGraphics();         // a beep, then back to text mode
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, PaletteChart); }
