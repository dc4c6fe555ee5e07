// console.h -- the text console on the real terminal: screen clears in the current text colours.
#pragma once

#include <cstdio>
#include <memory>

#include "frontend.h"

namespace host {

// A front end for a program's text screen when standard output is a terminal: each screen clear
// in text mode (clrscr) becomes ANSI colours for the current text attribute, a clear and the
// cursor home, written to `terminal`, so that text printed after it shows in those colours as it
// did on the PC. Clears in graphics mode show nothing here. The colours are reset at the end.
std::unique_ptr<pc::FrontEnd> make_console(std::FILE* terminal);

}  // namespace host
