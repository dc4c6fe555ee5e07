// main.cpp -- the pelbrix executable: the demo, run on the emulated PC.
#include "pc.h"
#include "pelbrix.h"

int main(int argc, char** argv) { return pc::run(argc, argv, pelbrix::main); }
