// window_parts.h -- the pieces of the SDL window front end: keyboard translation and speaker sound.
//
// Private to the window front end and its tests; the only header of ours that includes SDL.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "controls.h"
#include "frontend.h"

namespace host {

// Types the codes of one SDL_KEYDOWN into the keyboard queue, as a PC keyboard gives them: Esc 27,
// Enter 13, Backspace 8, Tab 9, and the extended keys (function, cursor and editing keys, the
// keypad without Num Lock) as 0 and their scan code. Printable characters are left to SDL_TEXTINPUT
// and so to the user's layout. Returns false if the key gives no code.
bool type_key(const SDL_Keysym& key, pc::Input& input);

// The run's own key (controls.h) that an SDL key is: Pause or Ctrl+P, Ctrl+F7, Ctrl+F8, Ctrl+F10,
// Ctrl+F11, Ctrl+F12; nothing for any other.
std::optional<pc::Control> control_key(const SDL_Keysym& key);

// Types the characters of one SDL_TEXTINPUT (UTF-8) into the keyboard queue; those outside ASCII
// have no code here and are left out.
void type_text(const char* utf8, pc::Input& input);

// Watches the X connection of the window, if it is on X11 and Xlib lets a lost connection be
// survived: then a lost connection no longer ends the process, and x11_connection_lost() says
// so. False if it does not watch.
bool watch_x11_connection(SDL_Window* window);
bool x11_connection_lost();

// Silences what the audio libraries under SDL write to standard error on their own (alsa-lib's
// "ALSA lib ..." lines when there is no sound card): SDL's error says it all, once.
void quiet_audio_libraries();

// The PC speaker through an SDL audio device. The square wave is rendered on the program's thread
// from the emulated clock, so tones start and stop where the program set them, and is queued a
// little ahead of the device. Edges ramp over 2 ms so that a tone does not click.
class SpeakerSound {
 public:
  // Opens the default audio device; nullptr if there is none (the run then goes on silent).
  static std::unique_ptr<SpeakerSound> open();
  ~SpeakerSound();
  SpeakerSound(const SpeakerSound&) = delete;
  SpeakerSound& operator=(const SpeakerSound&) = delete;

  // At emulated time now the speaker took the divisor (0: silent).
  void set_tone(pc::Nanos now, std::uint32_t divisor);
  // Renders the sound up to emulated time now and queues it; called at every retrace.
  void advance(pc::Nanos now);
  // The device stops playing, holding what it has queued; resume() plays on from there.
  void pause();
  void resume();
  // At the end of a run at emulated time now: lets the sound fade and what is queued play out,
  // unless the device stops taking it for a fraction of a second.
  void drain(pc::Nanos now);

 private:
  SpeakerSound(SDL_AudioDeviceID device, int rate);
  void render_until(pc::Nanos now);

  SDL_AudioDeviceID device_;
  int rate_;                       // samples per second
  bool started_ = false;
  pc::Nanos origin_ = 0;           // emulated time of sample 0
  std::int64_t rendered_ = 0;      // samples rendered since origin_
  std::uint32_t divisor_ = 0;
  double phase_ = 0;               // within the current period, 0..1
  double gain_ = 0;                // the edge ramp, 0..1
  std::vector<std::int16_t> pending_;  // rendered, not yet queued
};

}  // namespace host
