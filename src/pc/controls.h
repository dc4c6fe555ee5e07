// controls.h -- the keys that run the run rather than reach the program, the same in the window
// and the terminal: pause, the speed, captures; and the words a front end shows them in.
#pragma once

#include <optional>
#include <string>

#include "frontend.h"

namespace pc {

enum class Control {
  Pause,         // Pause, Ctrl+P: the clock stands still until pressed again
  Slower,        // Ctrl+F11: half the speed factor
  Faster,        // Ctrl+F12: twice the speed factor
  MaxSpeed,      // Ctrl+F10: max, and back to the factor before
  CaptureVideo,  // Ctrl+F7: start or stop a video capture
  CaptureSound,  // Ctrl+F8: start or stop a sound capture
};

// The control that a key read from a terminal stands for, as the PC keyboard gives the key:
// Ctrl+P as character 16, Ctrl+F7, Ctrl+F8, Ctrl+F10, Ctrl+F11 and Ctrl+F12 as their extended
// codes. Nothing for any other key.
std::optional<Control> control_of(Key key);

// Asks the machine for what the control does, from the run as the view shows it.
void apply(Control control, const View& view, Input& input);

// The speeds the speed keys step to: half or twice the factor (leaving max), within the factors
// a user may ask for; max on, or off again with the factor it had before.
Speed halved(const Speed& speed);
Speed doubled(const Speed& speed);
Speed max_toggled(const Speed& speed);

// "speed 2x", "speed 0.5x", "speed max".
std::string speed_label(const Speed& speed);
// What a title or a status line says of the run: "paused", "speed 2x", "paused, speed max";
// empty while it runs at the normal speed.
std::string status_label(const View& view);

}  // namespace pc
