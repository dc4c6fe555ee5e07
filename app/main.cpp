// main.cpp -- the pelbrix executable: the demo, run on the emulated PC under its own name.
#include "pc.h"
#include "pelbrix.h"

static const pc::Program demo = {
    "pelbrix", PELBRIX_VERSION, nullptr,
    "A classic 256-colour VGA demo, run on an emulated PC: one point wanders at\n"
    "random over the 320 x 200 screen leaving a trail whose colour creeps upward;\n"
    "press a key and the palette starts to rotate, so the colours flow.\n"
    "\n"
    "Keys of the demo:\n"
    "  any key               start the palette rotating (during the walk)\n"
    "  1 2 3 4               load one of four palettes (while the colours flow)\n"
    "  + -                   reverse the current palette\n"
    "  Esc                   fade to black, beep and end\n"};

int main(int argc, char** argv) { return pc::run(argc, argv, pelbrix::main, demo); }
