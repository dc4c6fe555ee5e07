// window.h -- the SDL plug-in: the window front end and the speaker's sound through the audio
// device, the only front ends that need SDL. The runner loads the plug-in at run time, so that a
// run without a window maps no SDL; SDL stays inside this room.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "frontend.h"

namespace host {

struct WindowOptions {
  std::string program;  // the program's name: the window's title, its screenshots and messages
  int scale = 0;        // N x the display size; 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  pc::Aspect aspect = pc::Aspect::Vga;
  pc::Shooter shoot;  // writes Ctrl+F5's screenshots; none: Ctrl+F5 does nothing
};

// An SDL2 window showing the screen, with keys; nullptr, with the reason in why_not, if none can open.
std::unique_ptr<pc::FrontEnd> make_window(const WindowOptions& options, std::string& why_not);

// The speaker through the default audio device; nullptr, with the reason in why_not, if there is none.
std::unique_ptr<pc::FrontEnd> make_speaker(std::string& why_not);

// What the plug-in offers, as its one exported function returns it.
struct SdlPlugin {
  const char* build;          // PELBRIX_SDL_PLUGIN_BUILD of the build that made the plug-in
  std::size_t options_size;   // sizeof(WindowOptions) there
  std::unique_ptr<pc::FrontEnd> (*make_window)(const WindowOptions& options, std::string& why_not);
  std::unique_ptr<pc::FrontEnd> (*make_speaker)(std::string& why_not);
};

// A plug-in is used only with the version that made it: the interface above is C++.
#define PELBRIX_SDL_PLUGIN_BUILD "pelbrix-sdl " PELBRIX_VERSION

// The plug-in's file name, and the name of its one exported function.
inline constexpr const char* sdl_plugin_file = "pelbrix-sdl.so";
inline constexpr const char* sdl_plugin_entry = "pelbrix_sdl_plugin";

}  // namespace host
