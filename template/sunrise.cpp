// sunrise.cpp -- a program of one's own on the grafix kernel: rays of the sun over the sea, then
// a greeting. It goes by its own name and takes its own arguments: the words of the greeting.
#include <pelbrix/grafix.h>
#include <pelbrix/grafmath.h>

static PaletteRegister Palette;

static int Sunrise(int argc, char** argv) {
  InitGraphics(Palette);                     // 320 x 200, 256 colours, the seven ramps loaded
  for (int16_t Ray = 0; Ray <= 18; Ray++) {  // a ray every 10 degrees, red and yellow in turn
    float Angle = Ray * 10.0f;
    int16_t x = Round(160 + 200 * CosD(Angle)), y = Round(150 - 200 * SinD(Angle));
    Draw(160, 150, x, y, Ray % 2 ? 143 : 215);  // the brightest red and yellow
  }
  for (int16_t y = 151; y < 200; y++)        // the sea: blue, darker further down
    for (int16_t x = 0; x < 320; x++) PutPixel(x, y, 1, (Byte)(35 - (y - 151) * 35 / 48));
  WaitForKey();
  ExitGraphics();
  if (argc == 1) pc::printf("Good morning");  // argv[0] is the program's name, then its words
  for (int i = 1; i < argc; i++) pc::printf(i > 1 ? " %s" : "%s", argv[i]);
  pc::printf("\n");
  return 0;
}

int main(int argc, char** argv) {
  return pc::run(argc, argv, Sunrise, {"sunrise", "1.0", "[WORD]...  the greeting at the end (Good morning)"});
}
