// grafix.cpp -- the graphics kernel: modes, the frame buffer, palettes and their loading.
#include "grafix.h"

#include <string.h>

#include "grafmath.h"

int16_t XRes;
int16_t YRes;
Word PreCalcY[200];
REGS reg;
SREGS inreg;

void SetMode(int16_t Mode) {
  reg.h.ah = 0;
  reg.h.al = (Byte)Mode;
  int86(0x10, &reg, &reg);
}

void PreCalc() {
  for (int16_t j = 0; j < 200; j++) PreCalcY[j] = (Word)(j * XRes);
}

void Plot(int16_t x, int16_t y, Byte color) {
  if (x < 0 || y < 0 || x > 319 || y > 199) return;
  pc::video_memory[(Word)(PreCalcY[y] + x)] = color;
}

void ClearPalette(RGB* Color) {
  memset(Color, 0, sizeof(PaletteRegister));
}

void SetPalette(RGB* Hue) {
  reg.x.ax = 0x1012;
  segread(&inreg);
  inreg.es = inreg.ds;
  reg.x.bx = 0;
  reg.x.cx = 256;
  reg.x.dx = pc::data_offset(Hue, sizeof(PaletteRegister));
  int86x(0x10, &reg, &reg, &inreg);
}

void CyclePalette(RGB* Hue) {
  RGB first = Hue[0];
  memmove(&Hue[0], &Hue[1], 255 * sizeof(RGB));
  Hue[255] = first;
  SetPalette(Hue);
}

void InitPalette(RGB* Color) {
  for (int i = 0; i < 64; i++) {
    Color[i] = RGB{(Byte)i, (Byte)i, (Byte)i};
    Color[i + 64] = RGB{(Byte)i, 0, 0};
    Color[i + 128] = RGB{0, (Byte)i, 0};
    Color[i + 192] = RGB{0, 0, (Byte)i};
  }
}

// The channels that each of the seven ramps lights: blue, green, cyan, red, magenta, yellow, white.
static const Byte RampChannels[7][3] = {
    {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};

void InitPalette2(RGB* Color) {
  for (int h = 0; h < 7; h++) {
    for (int k = 0; k < 36; k++) {
      // k * 1.8 formed in extended precision, stored as a float, then rounded.
      float product = (float)((long double)k * 1.8);
      Byte level = (Byte)Round(product);
      const Byte* on = RampChannels[h];
      Color[h * 36 + k] = RGB{(Byte)(on[0] * level), (Byte)(on[1] * level), (Byte)(on[2] * level)};
    }
  }
}

void InitGraphics(RGB* Color) {
  XRes = 320;
  YRes = 200;
  PreCalc();
  SetMode(0x13);
  ClearPalette(Color);
  InitPalette2(Color);
  SetPalette(Color);
}

void ExitGraphics() {
  pc::sound(1000);
  pc::delay(500);
  nosound();
  SetMode(3);
}
