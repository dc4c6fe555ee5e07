// plugins.cpp -- finds and loads the SDL plug-in, once.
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

// Opens the plug-in: by name first, then at the places beside the program.
void* open_plugin(std::string& why_not) {
  std::vector<std::string> places{host::sdl_plugin_file};
  if (std::string folder = program_folder(); !folder.empty()) {
    places.push_back(folder + "/lib/pelbrix/" + host::sdl_plugin_file);
    places.push_back(folder + "/../lib/pelbrix/" + host::sdl_plugin_file);
  }
  for (const std::string& place : places) {
    if (void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    if (why_not.empty()) why_not = dlerror();
  }
  return nullptr;
}

const host::SdlPlugin* load(std::string& why_not) {
  std::string why;
  void* handle = open_plugin(why);
  if (!handle) {
    why_not = "the SDL plug-in " + std::string(host::sdl_plugin_file) + " cannot be loaded (" + why + ")";
    return nullptr;
  }
  using Entry = const host::SdlPlugin* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, host::sdl_plugin_entry));
  const host::SdlPlugin* plugin = entry ? entry() : nullptr;
  if (!plugin || std::strcmp(plugin->build, PELBRIX_SDL_PLUGIN_BUILD) != 0 ||
      plugin->options_size != sizeof(host::WindowOptions)) {
    why_not = "the SDL plug-in " + std::string(host::sdl_plugin_file) + " found is not of this build (" +
              (plugin ? plugin->build : "no entry") + ", wanted " PELBRIX_SDL_PLUGIN_BUILD ")";
    return nullptr;  // left loaded: closing a library SDL may have started threads in is unsafe
  }
  return plugin;
}

}  // namespace

const host::SdlPlugin* sdl_plugin(std::string& why_not) {
  static std::string why;
  static const host::SdlPlugin* plugin = load(why);
  if (!plugin) why_not = why;
  return plugin;
}

}  // namespace pc
