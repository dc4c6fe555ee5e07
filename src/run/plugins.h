// plugins.h -- the front ends loaded at run time: the SDL plug-in with the window and the sound.
#pragma once

#include <string>

#include "window.h"

namespace pc {

// The SDL plug-in, loaded on first use and kept for the life of the process; nullptr, with the
// reason, if it cannot be found or is not this build's. It is looked for by name along the
// program's run path (set by the build and the installed package to the plug-in's folder), then
// in lib/pelbrix beside the program and in ../lib/pelbrix above it.
const host::SdlPlugin* sdl_plugin(std::string& why_not);

}  // namespace pc
