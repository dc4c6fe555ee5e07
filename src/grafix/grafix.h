// grafix.h -- a graphics kernel for the 320 x 200, 256-colour VGA mode: mode switching, pixels
// through a table of row offsets, palettes loaded into the DAC and rotated, built-in palettes,
// lines, pixels by hue and intensity, a palette chart, pixel read-back and console helpers.
//
// Call InitGraphics first (it sets the resolution and the row table that Plot needs) and
// ExitGraphics last. Palette operations work in place on a 256-entry table the caller owns; the
// screen changes colour only when a table is loaded (SetPalette, CyclePalette).
#pragma once

#include "pc.h"

// One DAC colour register: red, green, blue, each 0..63, three bytes with nothing between.
struct RGB {
  Byte Red, Grn, Blu;
};
static_assert(sizeof(RGB) == 3, "a palette table is the DAC's byte stream");

// A whole palette: 256 entries, 768 bytes.
typedef RGB PaletteRegister[256];

extern int16_t XRes;          // horizontal resolution, 320 after InitGraphics
extern int16_t YRes;          // vertical resolution, 200 after InitGraphics
extern Word PreCalcY[200];    // row starts in the frame buffer: PreCalcY[j] = j * XRes
extern REGS reg;              // the register block of every video service call, in and out
extern SREGS inreg;           // the segment block of SetPalette's call

// Video mode: 13h for 320 x 200 in 256 colours, 3 for 80 x 25 text. Only the low byte is passed.
void SetMode(int16_t Mode);
// Fills PreCalcY from XRes.
void PreCalc();
// Stores color at (x, y) if it lies on the 320 x 200 screen; otherwise does nothing.
void Plot(int16_t x, int16_t y, Byte color);

// Sets all 256 entries to black.
void ClearPalette(RGB* Color);
// Loads all 256 DAC registers from the table (it shows from the next retrace).
void SetPalette(RGB* Hue);
// Rotates the table one entry towards lower indices (entry 0 goes to 255), then loads it.
void CyclePalette(RGB* Hue);
// Grey, red, green and blue ramps of 64 entries each.
void InitPalette(RGB* Color);
// Seven ramps of 36 entries from black to full: blue, green, cyan, red, magenta, yellow, white,
// in entries 0..251; entries 252..255 keep what they held.
void InitPalette2(RGB* Color);

// Enters graphics mode with the seven-ramp palette built into the table and loaded.
void InitGraphics(RGB* Color);
// Beeps (1000 Hz, half a second) and returns to text mode.
void ExitGraphics();

// The brightest intensity of a ramp; a ramp holds intensities 0..MaxInten.
constexpr Byte MaxInten = 35;
// Plots (x, y) by hue and intensity on the seven ramps: colour index (Color - 1) * 36 + Intensity,
// wrapped to 0..255, so hue 1 is blue ... 7 white and any other hue is a wrapped index too. An
// Intensity above MaxInten is a programming error: it prints a message, waits for a key and ends
// the program with status 1, in graphics mode and with nothing plotted. Does not return then.
void PutPixel(int16_t x, int16_t y, Byte Color, Byte Intensity);
// Draws the seven ramps as a chart of 4 x 4 blocks at the left of the screen: one column per hue
// (columns 5..38), intensity rising from the bottom (row 190) to the top (row 12).
void DisplayPalette();

// Draws the line from (xx1, yy1) to (xx2, yy2) in color, both ends included, one pixel per step
// along the longer axis, from the start to the end. Where the line is exactly between two
// pixels it keeps to the one nearer the start, so A to B may differ from B to A. Pixels off the
// screen are dropped one by one; any end points are accepted.
void Draw(int16_t xx1, int16_t yy1, int16_t xx2, int16_t yy2, Byte color);
// Exchanges the two integers.
void Swap(int16_t* first, int16_t* second);

// The colour index of (x, y), 0..255, as the video BIOS reads it (function 0Dh through reg). BH,
// the page, and SI and DI go to the BIOS as reg holds them; x and y are passed unchecked.
int16_t GetPixel(int16_t x, int16_t y);
// Waits for a key and drops it; both codes of an extended key are read.
void WaitForKey();
// Text console: yellow on blue (attribute 1Eh) and the screen cleared.
void Title();
