// terminal.h -- the terminal front end, as the runner builds it: the screen drawn in the
// terminal the program was started from, keys read from it raw.
#pragma once

#include <memory>
#include <string>

#include "frontend.h"

namespace host {

struct TerminalOptions {
  std::string program;  // the program's name, for its messages
};

// The screen drawn in this terminal; nullptr, with the reason in why_not, if it cannot.
std::unique_ptr<pc::FrontEnd> make_terminal(const TerminalOptions& options, std::string& why_not);

// Puts the terminal back as it was found, from a signal handler: async-signal-safe, idempotent.
void emergency_restore();

}  // namespace host
