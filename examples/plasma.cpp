// plasma.cpp -- the classic plasma: a field of colour indices made by adding sine waves, and a
// palette of smooth colour bands that rotates, so that the colours seem to boil.
//
// Run it and press a key to end it, or headless:
//   plasma --video none --keys "2s shot:plasma.png 100ms a"
#include "grafix.h"
#include "grafmath.h"

static PaletteRegister Palette;

// A sine table: Wave[a] is the sine of a * 360 / 256 degrees, scaled to -63..63. Angles are
// counted in 256ths of a turn, so that a Byte wraps around the circle by itself and no real
// arithmetic is needed while the screen is drawn.
static int16_t Wave[256];

static void MakeWave() {
  for (int16_t a = 0; a < 256; a++) Wave[a] = Round(63 * SinD(a * 360.0f / 256));
}

// The plasma: four waves, two across, one down and one along the diagonal, each at its own
// frequency. Their sum lies in -252..252; halved and shifted it is a colour index 0..252, and
// neighbouring pixels get neighbouring indices, so the colours run in smooth bands.
static void DrawPlasma() {
  for (int16_t y = 0; y < 200; y++) {
    for (int16_t x = 0; x < 320; x++) {
      int16_t Sum = Wave[(Byte)(x * 2)] + Wave[(Byte)(x + y * 3)] + Wave[(Byte)(y * 2 + 64)] +
                    Wave[(Byte)((x + y) / 2 + 128)];
      Plot(x, y, (Byte)(126 + Sum / 2));
    }
  }
}

// A palette of three smooth bands, red to yellow, yellow to blue, blue back to red: each
// component rises and falls along a cosine, so that the palette has no seam when it rotates.
static void MakePalette(RGB* Color) {
  for (int16_t i = 0; i < 256; i++) {
    float Angle = i * 360.0f / 256;
    Color[i].Red = (Byte)Round(31.5f + 31.5f * CosD(Angle));
    Color[i].Grn = (Byte)Round(31.5f + 31.5f * CosD(Angle - 120));
    Color[i].Blu = (Byte)Round(31.5f + 31.5f * CosD(Angle + 120));
  }
}

static int Plasma() {
  InitGraphics(Palette);
  MakeWave();
  MakePalette(Palette);
  SetPalette(Palette);
  DrawPlasma();
  // The screen is drawn once; from now on only the palette moves: one entry per retrace.
  while (!kbhit()) CyclePalette(Palette);
  WaitForKey();
  ExitGraphics();
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, Plasma); }
