// lines.cpp -- line art with the graphics kernel: a star of lines, and rays that run off the
// screen to show that only their visible part is drawn.
//
// Run it and press a key to end it, or headless:
//   lines --video none --keys "1s shot:lines.png 100ms a"
#include "grafix.h"
#include "grafmath.h"

static PaletteRegister Palette;

// The colour index of a hue (1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white) at an
// intensity of 0..35 in the palette that InitGraphics loads.
static Byte Shade(int16_t Hue, int16_t Intensity) { return (Byte)((Hue - 1) * 36 + Intensity); }

// A point Radius pixels from the centre of the screen, Angle degrees anticlockwise from the right.
static int16_t CircleX(float Angle, float Radius) { return Round(160 + Radius * CosD(Angle)); }
static int16_t CircleY(float Angle, float Radius) { return Round(100 - Radius * SinD(Angle)); }

// A star: 72 spokes from the centre to a circle, the seven hues in turn, at full intensity.
static void Star() {
  for (int16_t Spoke = 0; Spoke < 72; Spoke++) {
    float Angle = Spoke * 5.0f;
    Draw(160, 100, CircleX(Angle, 80), CircleY(Angle, 80), Shade(Spoke % 7 + 1, 35));
  }
}

// Rays from just outside the star to points far beyond the screen, so that they run off every
// edge: the kernel drops the pixels that miss the screen, one by one.
static void Rays() {
  for (int16_t Ray = 0; Ray < 36; Ray++) {
    float Angle = Ray * 10.0f + 5.0f;
    Draw(CircleX(Angle, 88), CircleY(Angle, 88), CircleX(Angle, 400), CircleY(Angle, 400), Shade(Ray % 7 + 1, 20));
  }
}

static int Lines() {
  InitGraphics(Palette);
  Star();
  Rays();
  WaitForKey();
  ExitGraphics();
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, Lines); }
