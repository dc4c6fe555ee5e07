// grafix.cpp -- the graphics kernel: modes, the frame buffer, palettes and their loading, lines,
// hue-and-intensity pixels, the palette chart, read-back and the console helpers.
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

void PutPixel(int16_t x, int16_t y, Byte Color, Byte Intensity) {
  // Checked before anything else, so that a bad intensity is reported even off the screen.
  if (Intensity > MaxInten) {
    pc::printf("Inten > MaxInten!!\n\nHit any hey to exit.\n");
    getch();
    pc::exit(1);
  }
  Byte Col = (Byte)((Byte)(Color - 1) * 36 + Intensity);
  Plot(x, y, Col);
}

void DisplayPalette() {
  for (Byte Color = 1; Color <= 7; Color++)
    for (Byte Intensity = 0; Intensity <= MaxInten; Intensity++)
      for (int16_t X = 0; X <= 3; X++)
        for (int16_t Y = 0; Y <= 3; Y++)
          PutPixel((int16_t)(5 * Color + X), (int16_t)(190 - (5 * Intensity + Y)), Color, Intensity);
}

void Swap(int16_t* first, int16_t* second) {
  int16_t temp = *first;
  *first = *second;
  *second = temp;
}

// The walk runs in 32 bits. Where the two differences add up to at most 32767 every value fits in
// 16 bits and the walk is the 16-bit one; beyond, the differences and the accumulator still hold
// their true values, so the walk follows the line and ends. Every point of it lies between the
// two end points, so each fits in 16 bits again when it is plotted.
void Draw(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, Byte color) {
  int32_t x = xx1, y = yy1;
  int32_t LgDelta = xx2 - x, ShDelta = yy2 - y;
  int32_t LgStep = 1, ShStep = 1;
  if (LgDelta < 0) {
    LgDelta = -LgDelta;
    LgStep = -1;
  }
  if (ShDelta < 0) {
    ShDelta = -ShDelta;
    ShStep = -1;
  }
  // The walk steps the long-axis coordinate every pixel and the short one when the accumulator,
  // which starts at half the long difference, passes the long difference.
  int32_t Cycle, LgEnd;
  int32_t *Lg, *Sh;
  if (ShDelta < LgDelta) {  // x is the long axis
    Cycle = LgDelta >> 1;
    Lg = &x, Sh = &y, LgEnd = xx2;
  } else {  // y is the long axis, also at 45 degrees and for a single point
    Cycle = ShDelta >> 1;
    int32_t Delta = LgDelta, Step = LgStep;
    LgDelta = ShDelta, ShDelta = Delta;
    LgStep = ShStep, ShStep = Step;
    Lg = &y, Sh = &x, LgEnd = yy2;
  }
  while (*Lg != LgEnd) {
    Plot((int16_t)x, (int16_t)y, color);
    Cycle += ShDelta;
    if (Cycle > LgDelta) {
      Cycle -= LgDelta;
      *Sh += ShStep;
    }
    *Lg += LgStep;
  }
  Plot(xx2, yy2, color);
}

int16_t GetPixel(int16_t x, int16_t y) {
  reg.x.ax = 0x0D00;
  reg.x.dx = (Word)y;
  reg.x.cx = (Word)x;
  int86(0x10, &reg, &reg);
  return (int16_t)(reg.x.ax & 0xFF);
}

void WaitForKey() {
  int8_t k;
  do {
    k = (int8_t)getch();
  } while (k == 0);
}

void Title() {
  textcolor(14);
  textbackground(1);
  clrscr();
}
