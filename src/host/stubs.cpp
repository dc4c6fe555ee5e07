// stubs.cpp -- the front ends that this build does not have yet.
#include <cstdlib>

#include "host.h"

namespace host {

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<pc::FrontEnd> make_window(const pc::Plan&, std::string& why_not) {
  why_not = "this build has no window front end";
  return nullptr;
}

}  // namespace host
