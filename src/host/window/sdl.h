// sdl.h -- SDL's lifetime for the front ends of the SDL plug-in: subsystems as objects, and SDL
// shut down whole once none is in use.
#pragma once

#include <SDL2/SDL.h>

namespace host {

// An SDL subsystem, initialised for the lifetime of the object (SDL counts the users).
class Subsystem {
 public:
  explicit Subsystem(Uint32 flags) : flags_(SDL_InitSubSystem(flags) == 0 ? flags : 0) {}
  ~Subsystem() {
    if (flags_) SDL_QuitSubSystem(flags_);
  }
  Subsystem(const Subsystem&) = delete;
  Subsystem& operator=(const Subsystem&) = delete;
  bool ok() const { return flags_ != 0; }

 private:
  Uint32 flags_;
};

// Shuts SDL down whole once none of its subsystems is in use any more, so that what it set up
// beside them (its D-Bus connection) goes too.
struct Library {
  Library() {
    // The runner handles the break signals; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  }
  ~Library() {
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

}  // namespace host
