// pelbrix.cpp -- the random-walk demo: start-up, walk, palette cycling with hot keys, fade, end.
#include "pelbrix.h"

#include <string.h>

#include "grafmath.h"

namespace pelbrix {

PaletteRegister PalArray;

static uint32_t RandState = 1;

void srand(uint32_t seed) { RandState = seed; }

int16_t rand() {
  RandState = RandState * 22695477u + 1u;
  return (int16_t)((RandState >> 16) & 0x7FFF);
}

int16_t random(int16_t num) {
  int32_t product = (int32_t)rand() * num;
  return (int16_t)(product / 32767);
}

void InitPalette3(RGB* Color) {
  for (int i = 0; i < 256; i++) {
    int v = i < 128 ? i : 255 - i;
    Color[i] = RGB{(Byte)(v / 4), (Byte)(v / 3), (Byte)(v / 2)};
  }
}

void InitPaletteRGB(RGB* Color) {
  Color[0] = RGB{0, 0, 63};
  for (int i = 1; i <= 85; i++) {
    Byte up = (Byte)Round((float)((63 * i) / 85));
    Byte down = (Byte)Round((float)((63 * (86 - i)) / 85));
    Color[i] = RGB{0, up, down};
    Color[i + 85] = RGB{up, down, 0};
    Color[i + 170] = RGB{down, 0, up};
  }
}

void ReversePalette(RGB* Color) {
  PaletteRegister Copy;
  memcpy(Copy, Color, sizeof(PaletteRegister));
  for (int i = 0; i < 256; i++) Color[i] = Copy[255 - i];
}

// Lowers one component towards 0; says whether it changed.
static bool Lower(Byte* component) {
  if (*component == 0) return false;
  (*component)--;
  return true;
}

void FadeOut(RGB* Color) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < 256; i++) {
      changed |= Lower(&Color[i].Blu);
      changed |= Lower(&Color[i].Grn);
      changed |= Lower(&Color[i].Red);
    }
    pc::delay(10);
    SetPalette(Color);
  }
}

// The column and row change of each direction draw, laid out like a numeric keypad.
static const int8_t StepX[11] = {0, -1, 0, 1, -1, 0, 1, -1, 0, 1, 0};
static const int8_t StepY[11] = {0, 1, 1, 1, 0, 0, 0, -1, -1, -1, 0};

void Step(int16_t* x, int16_t* y, int16_t* c) {
  int16_t dxy = random(10);
  int16_t dc = random(2);
  *x += StepX[dxy];
  *y += StepY[dxy];
  *c += dc;
  if (*c > 255) *c = 0;
  if (*x > 320) *x = 320;
  if (*x < 0) *x = 0;
  if (*y > 200) *y = 200;
  if (*y < 0) *y = 0;
  Plot(*x, *y, (Byte)*c);
}

// The walk: one random step per pass until a key is waiting.
static void Walk() {
  int16_t x = 160, y = 100, c = 128;
  while (!kbhit()) Step(&x, &y, &c);
}

// A hot key of the cycling phase; other codes do nothing.
static void HotKey(char kbd) {
  switch (kbd) {
    case '+':
    case '-': ReversePalette(PalArray); break;
    case '1': InitPalette(PalArray); break;
    case '2': InitPalette2(PalArray); break;
    case '3': InitPalette3(PalArray); break;
    case '4': InitPaletteRGB(PalArray); break;
    default: return;
  }
  SetPalette(PalArray);
}

// The palette rotates one entry per pass until the pass that read Esc.
static void Cycle() {
  char kbd = 0;
  while (kbd != 27) {
    if (kbhit()) {
      kbd = (char)getch();
      HotKey(kbd);
    }
    CyclePalette(PalArray);
  }
}

int main() {
  InitGraphics(PalArray);
  InitPalette3(PalArray);
  SetPalette(PalArray);
  Walk();
  while (kbhit()) getch();
  Cycle();
  FadeOut(PalArray);
  ExitGraphics();
  pc::printf("PELBRIX - a random walk in 256 colours\n");
  pc::printf("Made with the grafix graphics kernel\n");
  pc::exit(0);
}

}  // namespace pelbrix
