// kernel_program.cpp -- a program built on the kernel for the process tests: what it does is
// picked by PELBRIX_KERNEL_CASE, so that each case runs as a real process with the usual options.
//   "putpixel X Y HUE INTENSITY": a pixel at (1, 1) in index 200, then that PutPixel
//   "title": the title colours on the text screen, then a line of text
//   "tone": the graphics screen with a 1000 Hz tone until a key is pressed
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grafix.h"

static PaletteRegister Palette;

static int PutPixelCase(const char* arguments) {
  int x, y, hue, intensity;
  if (std::sscanf(arguments, "%d %d %d %d", &x, &y, &hue, &intensity) != 4) return 9;
  InitGraphics(Palette);
  Plot(1, 1, 200);
  PutPixel((int16_t)x, (int16_t)y, (Byte)hue, (Byte)intensity);
  pc::printf("PutPixel returned\n");
  ExitGraphics();
  return 0;
}

static int TitleCase() {
  Title();
  pc::printf("yellow on blue\n");
  return 0;
}

static int ToneCase() {
  InitGraphics(Palette);
  pc::sound(1000);
  WaitForKey();
  nosound();
  ExitGraphics();
  return 0;
}

static int KernelCase() {
  const char* which = std::getenv("PELBRIX_KERNEL_CASE");
  if (!which) return 9;
  if (std::strncmp(which, "putpixel ", 9) == 0) return PutPixelCase(which + 9);
  if (std::strcmp(which, "title") == 0) return TitleCase();
  if (std::strcmp(which, "tone") == 0) return ToneCase();
  return 9;
}

int main(int argc, char** argv) { return pc::run(argc, argv, KernelCase); }
