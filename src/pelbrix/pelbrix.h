// pelbrix.h -- the random-walk demo: one point wanders over the screen leaving a trail, then the
// palette rotates so the colours flow; hot keys 1-4 load palettes, + and - reverse, Esc ends.
#pragma once

#include "grafix.h"

namespace pelbrix {

// The working palette, passed to every palette operation.
extern PaletteRegister PalArray;

// Runs the whole demo and ends the process with status 0.
int main();

// The fixed-seed generator: state = state * 22695477 + 1; the draw is bits 16..30, 0..32767.
int16_t rand();
// Sets the generator's state (1 at program start), so a walk can be replayed.
void srand(uint32_t seed);
// One draw scaled to 0..num: the raw draw times num, divided by 32767 and truncated.
int16_t random(int16_t num);

// One step of the walk: a direction draw and a colour draw, the move, the colour step (past 255
// back to 0), the clamp to 0..320 and 0..200, and the plot. Points just off the screen stay unplotted.
void Step(int16_t* x, int16_t* y, int16_t* c);
// The walk: a step per pass, each after a key test, until a key is waiting; from (x, y) in colour
// c, leaving them where the walk ended. The draws are those Step would make.
void Walk(int16_t* x, int16_t* y, int16_t* c);

// The mirrored blue ramp: entries i and 255 - i equal, brightest (31, 42, 63) at 127 and 128.
void InitPalette3(RGB* Color);
// The colour wheel: blue to green to red and back to blue, seamless when rotated.
void InitPaletteRGB(RGB* Color);
// Reverses the order of the 256 entries.
void ReversePalette(RGB* Color);
// Lowers every component by one per pass, loading after a 10 ms wait, until all are black.
void FadeOut(RGB* Color);

}  // namespace pelbrix
