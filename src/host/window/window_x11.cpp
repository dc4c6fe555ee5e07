// window_x11.cpp -- a lost X connection noticed, instead of Xlib's message and exit(1).
//
// When the X server goes away (it stopped, the client was killed, an ssh -X connection dropped),
// Xlib calls its I/O error handler, whose default prints "X connection to :N broken" and exits
// the process with status 1, leaving recordings unfinished. SDL loads Xlib itself at run time, so
// the handlers are set through the library SDL loaded: a quiet I/O error handler, and an exit
// handler (libX11 1.7 and later) that only notes the loss and returns, after which every call on
// the connection fails at once and the window can end the run cleanly.
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

#include "window_parts.h"

namespace host {

namespace {

std::atomic<bool> lost{false};

int quiet_io_error(Display*) { return 0; }
void note_lost(Display*, void*) { lost = true; }

using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);

}  // namespace

bool watch_x11_connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return false;
  auto set_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  auto set_exit_handler = reinterpret_cast<SetIoErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
  bool watched = set_handler && set_exit_handler;
  if (watched) {
    lost = false;
    set_handler(quiet_io_error);
    set_exit_handler(info.info.x11.display, note_lost, nullptr);
  }
  dlclose(xlib);  // SDL holds it loaded
  return watched;
}

bool x11_connection_lost() { return lost; }

}  // namespace host
