// script.h -- the key script: its grammar, and the headless front end that plays it on the clock.
//
// The player is the null driver: it shows nothing, never waits for the wall clock, types its keys
// and takes its screenshots at exact emulated times, so a scripted run gives the same files every
// time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"

namespace host {

// One item of a key script, carried out at `time` on the emulated clock.
struct ScriptItem {
  enum Kind { Key, Shot, MouseMove, MousePress, MouseRelease, Capture } kind;
  pc::Nanos time;
  pc::Key key;       // for Key
  std::string path;  // for Shot
  int x = 0, y = 0;  // for MouseMove: the screen pixel; for MousePress and MouseRelease x is the
                     // button (0 left, 1 right, 2 middle)
  pc::Capture capture = pc::Capture::Video;  // for Capture: started, or stopped if running
};

// Parses a key script into items; on a malformed item returns a message naming it.
std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items);

class ScriptPlayer : public pc::FrontEnd {
 public:
  ScriptPlayer(std::vector<ScriptItem> items, pc::Shooter shoot) : items_(std::move(items)), shoot_(std::move(shoot)) {}
  pc::Nanos wake_time() const override;
  void wake(const pc::View& view, pc::Input& input) override;
  bool can_deliver_keys() const override;

 private:
  std::vector<ScriptItem> items_;
  pc::Shooter shoot_;
  std::size_t next_ = 0;
};

}  // namespace host
