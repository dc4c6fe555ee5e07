// plugin.cpp -- the SDL plug-in's one exported function: the table of its front ends.
#include "window.h"

extern "C" __attribute__((visibility("default"))) const host::SdlPlugin* pelbrix_sdl_plugin() {
  static const host::SdlPlugin plugin{PELBRIX_SDL_PLUGIN_BUILD, sizeof(host::WindowOptions), host::make_window,
                                      host::make_speaker};
  return &plugin;
}
