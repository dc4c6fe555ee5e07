// paint.cpp -- a small paint program: the mouse draws lines in the colour picked from a palette
// chart, the title and the colour in use are written on the graphics screen by the BIOS.
//
// The mouse service (interrupt 33h) reports the pointer in the driver's units, 0..639 across in
// mode 13h, so x is halved. A press inside the chart picks the colour under the pointer (read
// back with GetPixel); a press on the canvas draws, a line from the last place to this one, for
// as long as the button is held. C clears the canvas, Esc ends.
//
// Run it and draw with the mouse, or headless:
//   paint --video none --keys "500ms mouse:60,100 click:left mouse:120,60 press:left 100ms
//                              mouse:300,180 100ms release:left 200ms shot:paint.png <esc>"
#include "grafix.h"

static PaletteRegister Palette;

// Where the canvas begins: the chart takes the columns to the left of it.
const int16_t CanvasLeft = 48;

// One call to the mouse driver: AX is the function, BX its argument; BX, CX and DX come back.
static REGS Mouse(Word Function, Word Bx = 0) {
  REGS r{};
  r.x.ax = Function;
  r.x.bx = Bx;
  int86(0x33, &r, &r);
  return r;
}


// Text at a row and column of the 40 x 25 grid, through the BIOS teletype, in a colour index.
static void Write(Byte Row, Byte Column, const char* Text, Byte Color) {
  REGS r{};
  r.h.ah = 0x02;  // put the cursor there
  r.h.dh = Row;
  r.h.dl = Column;
  int86(0x10, &r, &r);
  for (; *Text; Text++) {
    r.h.ah = 0x0E;  // teletype: the character at the cursor, which moves on
    r.h.al = (Byte)*Text;
    r.h.bl = Color;
    int86(0x10, &r, &r);
  }
}

// The colour in use, written under the title in that colour, and as a swatch beside it.
static void ShowColour(Byte Color) {
  char Text[16] = "COLOUR    ";
  Text[7] = (char)('0' + Color / 100);
  Text[8] = (char)('0' + Color / 10 % 10);
  Text[9] = (char)('0' + Color % 10);
  Write(1, 8, Text, 215);  // in the brightest yellow, readable on black
  for (int16_t y = 8; y < 16; y++)
    for (int16_t x = 152; x < 168; x++) Plot(x, y, Color);
}

// Picks the colour under (x, y) of the chart; black (a gap between the blocks) picks nothing.
static void Pick(int16_t x, int16_t y, Byte* Color) {
  Byte Picked = (Byte)GetPixel(x, y);
  if (Picked != 0) *Color = Picked;
  ShowColour(*Color);
}

// The canvas, cleared: everything right of the chart and below the title.
static void ClearCanvas() {
  for (int16_t y = 24; y < 200; y++)
    for (int16_t x = CanvasLeft; x < 320; x++) Plot(x, y, 0);
}

static int Paint() {
  InitGraphics(Palette);  // the seven ramps of colour, which the chart shows
  DisplayPalette();       // at the left: one column a hue, brightest at the top
  Write(0, 8, "PAINT", 251);
  Byte Color = 143;       // the brightest red to start with
  ShowColour(Color);
  Mouse(0x0000);          // reset the driver
  Mouse(0x0001);          // and show its pointer
  int16_t LastX = -1, LastY = -1;  // where the held button last drew; -1 while it is up
  while (true) {
    if (kbhit()) {
      int Key = getch();
      if (Key == 27) break;
      if (Key == 'c' || Key == 'C') ClearCanvas();
      if (Key == 0) getch();  // the rest of an extended key
    }
    // A press of the left button in the chart picks a colour, however short the click was: the
    // driver counts the presses and keeps where the last one was.
    REGS Presses = Mouse(0x0005, 0);
    if (Presses.x.bx > 0 && Presses.x.cx / 2 < CanvasLeft) Pick((int16_t)(Presses.x.cx / 2), (int16_t)Presses.x.dx, &Color);
    REGS State = Mouse(0x0003);  // buttons in BX, position in CX and DX
    int16_t x = (int16_t)(State.x.cx / 2), y = (int16_t)State.x.dx;
    bool Held = State.x.bx & 1;
    if (Held && x >= CanvasLeft && y >= 24) {  // on the canvas: draw on from where the last step ended
      if (LastX < 0) LastX = x, LastY = y;
      Draw(LastX, LastY, x, y, Color);
      LastX = x, LastY = y;
    } else {
      LastX = -1;
    }
  }
  Mouse(0x0002);  // hide the pointer
  ExitGraphics();
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, Paint); }
