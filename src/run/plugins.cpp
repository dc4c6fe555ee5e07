// plugins.cpp -- finds and loads the plug-ins, once each.
#include "plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace pc {

namespace {

// The folder of the running program, or "" if it cannot be told.
std::string program_folder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Opens the plug-in file: by name first, then at the places beside the program.
void* open_plugin(const std::string& file, std::string& why_not) {
  std::vector<std::string> places{file};
  if (std::string folder = program_folder(); !folder.empty()) {
    places.push_back(folder + "/lib/pelbrix/" + file);
    places.push_back(folder + "/../lib/pelbrix/" + file);
  }
  for (const std::string& place : places) {
    if (void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    if (why_not.empty()) why_not = dlerror();
  }
  return nullptr;
}

// The table a plug-in's entry returns, if the plug-in is there, has the entry and was made by
// this build (`fits` says). A plug-in that is not this build's is left loaded: closing a library
// that may have started threads is unsafe.
template <class Table, class Fits>
const Table* load(const char* file, const char* entry_name, const char* what, Fits fits, std::string& why_not) {
  std::string why;
  void* handle = open_plugin(file, why);
  if (!handle) {
    why_not = std::string("the ") + what + " plug-in " + file + " cannot be loaded (" + why + ")";
    return nullptr;
  }
  using Entry = const Table* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, entry_name));
  const Table* table = entry ? entry() : nullptr;
  if (!table || !fits(*table)) {
    why_not = std::string("the ") + what + " plug-in " + file + " found is not of this build (" +
              (table ? table->build : "no entry") + ")";
    return nullptr;
  }
  return table;
}

}  // namespace

const host::SdlPlugin* sdl_plugin(std::string& why_not) {
  static std::string why;
  static const host::SdlPlugin* plugin = load<host::SdlPlugin>(
      host::sdl_plugin_file, host::sdl_plugin_entry, "SDL",
      [](const host::SdlPlugin& p) {
        return std::strcmp(p.build, PELBRIX_SDL_PLUGIN_BUILD) == 0 && p.options_size == sizeof(host::WindowOptions);
      },
      why);
  if (!plugin) why_not = why;
  return plugin;
}

const host::VideoPlugin* video_plugin(std::string& why_not) {
  static std::string why;
  static const host::VideoPlugin* plugin = load<host::VideoPlugin>(
      host::video_plugin_file, host::video_plugin_entry, "video",
      [](const host::VideoPlugin& p) { return std::strcmp(p.build, PELBRIX_VIDEO_PLUGIN_BUILD) == 0; }, why);
  if (!plugin) why_not = why;
  return plugin;
}

}  // namespace pc
