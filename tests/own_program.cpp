// own_program.cpp -- a program of one's own for the process tests: it gives its own name and
// version to pc::run and takes arguments, which it prints one a line, in brackets, before it
// draws a line and waits for a key.
#include "grafix.h"

static PaletteRegister Palette;

static int Own(int argc, char** argv) {
  for (int i = 0; i <= argc; i++) pc::printf("[%s]\n", argv[i] ? argv[i] : "null");
  InitGraphics(Palette);
  Draw(0, 0, 319, 199, 215);
  WaitForKey();
  ExitGraphics();
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, Own, {"own", "2.5", "[WORD]...  printed one a line"}); }
