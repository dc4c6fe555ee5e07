// video_plugin.cpp -- the video plug-in's one exported function: its recorder's maker.
#include "video.h"

namespace {

std::unique_ptr<pc::FrontEnd> make_recorder(const std::string& path, host::VideoFormat format, const pc::View* from) {
  if (from) return std::make_unique<host::VideoRecorder>(path, format, *from);
  return std::make_unique<host::VideoRecorder>(path, format);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::VideoPlugin* pelbrix_video_plugin() {
  static const host::VideoPlugin plugin{PELBRIX_VIDEO_PLUGIN_BUILD, make_recorder};
  return &plugin;
}
