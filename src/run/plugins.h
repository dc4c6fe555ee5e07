// plugins.h -- the front ends loaded at run time: the SDL plug-in with the window and the sound,
// and the video plug-in with the MP4 and WebM recorder.
#pragma once

#include <string>

#include "video.h"
#include "window.h"

namespace pc {

// Each plug-in is loaded on first use and kept for the life of the process; nullptr, with the
// reason, if it cannot be found or is not this build's. It is looked for by name along the
// program's run path (set by the build and the installed package to the plug-ins' folder), then
// in lib/pelbrix beside the program and in ../lib/pelbrix above it.
const host::SdlPlugin* sdl_plugin(std::string& why_not);
const host::VideoPlugin* video_plugin(std::string& why_not);

}  // namespace pc
