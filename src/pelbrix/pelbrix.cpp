// pelbrix.cpp -- the random-walk demo: start-up, walk, palette cycling with hot keys, fade, end.
#include "pelbrix.h"

#include <string.h>

#include "grafmath.h"

namespace pelbrix {

PaletteRegister PalArray;

static uint32_t RandState = 1;

void srand(uint32_t seed) { RandState = seed; }

// One raw draw from a generator whose state the caller holds: the walk keeps its own copy, which
// the compiler can hold in a register, where a pixel store could overwrite the global one.
static inline int16_t Draw(uint32_t* State) {
  *State = *State * 22695477u + 1u;
  return (int16_t)((*State >> 16) & 0x7FFF);
}

// A raw draw scaled to 0..num.
static inline int16_t Scale(int16_t Raw, int16_t num) {
  int32_t product = (int32_t)Raw * num;
  return (int16_t)(product / 32767);
}

// random(10) and random(2) of the walk without a division: for every raw draw 0..32767,
// Raw * m >> 28 is the quotient Raw * num / 32767, as checked here when the program is compiled.
static inline int16_t Direction(int16_t Raw) { return (int16_t)(((uint32_t)Raw * 81923u) >> 28); }
static inline int16_t ColourStep(int16_t Raw) { return (int16_t)(((uint32_t)Raw * 16385u) >> 28); }

static constexpr bool SameAsDivision(uint32_t m, uint32_t num) {
  for (uint32_t Raw = 0; Raw <= 32767; Raw++) {
    if ((Raw * m) >> 28 != Raw * num / 32767) return false;
  }
  return true;
}
static_assert(SameAsDivision(81923, 10) && SameAsDivision(16385, 2), "the walk's draws must equal random's");

int16_t rand() { return Draw(&RandState); }

int16_t random(int16_t num) { return Scale(rand(), num); }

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

// One step, the draws from the generator state *State.
static inline void StepWith(uint32_t* State, int16_t* x, int16_t* y, int16_t* c) {
  int16_t dxy = Direction(Draw(State));  // random(10)
  int16_t dc = ColourStep(Draw(State));  // random(2)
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

void Step(int16_t* x, int16_t* y, int16_t* c) { StepWith(&RandState, x, y, c); }

void Walk(int16_t* x, int16_t* y, int16_t* c) {
  uint32_t State = RandState;  // the generator's state, held locally through the walk
  int16_t wx = *x, wy = *y, wc = *c;
  while (!kbhit()) StepWith(&State, &wx, &wy, &wc);
  RandState = State;
  *x = wx, *y = wy, *c = wc;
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
  int16_t x = 160, y = 100, c = 128;
  Walk(&x, &y, &c);
  while (kbhit()) getch();
  Cycle();
  FadeOut(PalArray);
  ExitGraphics();
  pc::printf("PELBRIX - a random walk in 256 colours\n");
  pc::printf("Made with the grafix graphics kernel\n");
  pc::exit(0);
}

}  // namespace pelbrix
