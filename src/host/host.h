// host.h -- the front ends that show the emulated PC on this computer, as the runner builds them.
#pragma once

#include <memory>
#include <string>

#include "../pc/machine.h"
#include "../pc/options.h"

namespace host {

// Whether a display (X11 or Wayland) looks reachable, so that a window could open.
bool display_available();

// An SDL2 window with keys and sound; nullptr, with the reason in why_not, if none can open.
std::unique_ptr<pc::FrontEnd> make_window(const pc::Plan& plan, std::string& why_not);

// The screen drawn in this terminal; nullptr, with the reason in why_not, if it cannot.
std::unique_ptr<pc::FrontEnd> make_terminal(const pc::Plan& plan, std::string& why_not);

// Puts the terminal back as it was found, from a signal handler: async-signal-safe, idempotent.
void emergency_restore();

}  // namespace host
