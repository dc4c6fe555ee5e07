// window.h -- the SDL2 window front end, as the runner builds it. SDL stays inside this room.
#pragma once

#include <memory>
#include <string>

#include "frontend.h"

namespace host {

struct WindowOptions {
  std::string program;  // the program's name: the window's title, its screenshots and messages
  int scale = 0;        // N x the display size; 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  pc::Aspect aspect = pc::Aspect::Vga;
  bool mute = false;
  pc::Shooter shoot;  // writes Ctrl+F5's screenshots; none: Ctrl+F5 does nothing
};

// Whether a display (X11 or Wayland) looks reachable, so that a window could open.
bool display_available();

// An SDL2 window with keys and sound; nullptr, with the reason in why_not, if none can open.
std::unique_ptr<pc::FrontEnd> make_window(const WindowOptions& options, std::string& why_not);

}  // namespace host
