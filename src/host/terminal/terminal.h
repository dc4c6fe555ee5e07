// terminal.h -- the terminal front end, as the runner builds it: the screen drawn in the
// terminal the program was started from, keys read from it raw.
#pragma once

#include <memory>
#include <string>

#include "frontend.h"

namespace host {

// How the picture's colours are chosen: asked of the terminal (COLORTERM, its terminfo entry, a
// query), or said by hand.
enum class ColourChoice { Auto, TrueColour, Cube256 };

struct TerminalOptions {
  std::string program;  // the program's name, for its messages
  ColourChoice colour = ColourChoice::Auto;
};

// The screen drawn in this terminal; nullptr, with the reason in why_not, if it cannot.
std::unique_ptr<pc::FrontEnd> make_terminal(const TerminalOptions& options, std::string& why_not);

// Puts the terminal back as it was found, from a signal handler: async-signal-safe, idempotent.
// A terminal that takes no bytes gets a moment, then what it did not take is left out.
void emergency_restore();
// For a stop (Ctrl+Z): puts the terminal back while the run is stopped, and on continue takes it
// again (raw mode, the alternate screen if the picture showed, a whole frame next). Both
// async-signal-safe; they do nothing when no terminal run is on.
void suspend_terminal();
void resume_terminal();

}  // namespace host
