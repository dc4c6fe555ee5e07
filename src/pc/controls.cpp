// controls.cpp -- the run's own keys: what they stand for, the speeds they step to, their words.
#include "controls.h"

#include <algorithm>
#include <cstdio>

namespace pc {

std::optional<Control> control_of(Key key) {
  // The extended flag is tested first because it decides whether code is a scan code or a
  // character, and one number can be either.
  if (!key.extended) return key.code == 16 ? std::optional(Control::Pause) : std::nullopt;  // Ctrl+P
  switch (key.code) {
    case scan::CtrlF7: return Control::CaptureVideo;
    case scan::CtrlF8: return Control::CaptureSound;
    case scan::CtrlF10: return Control::MaxSpeed;
    case scan::CtrlF11: return Control::Slower;
    case scan::CtrlF12: return Control::Faster;
    default: return std::nullopt;
  }
}

void apply(Control control, const View& view, Input& input) {
  switch (control) {
    case Control::Pause: input.request_pause(); break;
    case Control::Slower: input.request_speed(halved(view.speed())); break;
    case Control::Faster: input.request_speed(doubled(view.speed())); break;
    case Control::MaxSpeed: input.request_speed(max_toggled(view.speed())); break;
    case Control::CaptureVideo: input.request_capture(Capture::Video); break;
    case Control::CaptureSound: input.request_capture(Capture::Sound); break;
  }
}

// Works on the factor kept under max, so max over 2x steps to 1x. The floor breaks the run of
// powers of two: 0.015625 becomes 0.01, and doubling from there passes 0.64 and 1.28, missing 1.
Speed halved(const Speed& speed) { return {std::max(Speed::least_factor, speed.factor / 2), false}; }

// The ceiling cuts in after 512, giving 1000 rather than 1024.
Speed doubled(const Speed& speed) { return {std::min(Speed::most_factor, speed.factor * 2), false}; }

Speed max_toggled(const Speed& speed) { return {speed.factor, !speed.max}; }

std::string speed_label(const Speed& speed) {
  if (speed.max) return "speed max";
  char factor[32];
  // Four significant digits keep the largest factor as 1000; three would print 1e+03.
  std::snprintf(factor, sizeof factor, "%.4g", speed.factor);
  return std::string("speed ") + factor + "x";
}

std::string status_label(const View& view) {
  Speed speed = view.speed();
  // Max is tested too, since the factor beneath it can still be 1. Halving 1 and doubling it back
  // is exact in binary, so equality works here.
  bool normal = !speed.max && speed.factor == 1.0;
  if (normal) return view.paused() ? "paused" : "";
  return view.paused() ? "paused, " + speed_label(speed) : speed_label(speed);
}

}  // namespace pc
