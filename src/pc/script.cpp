// script.cpp -- plays a key script: keys into the queue, mouse moves and buttons, screenshots.
#include "script.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "../host/record.h"

namespace pc {

// Once every item has played, the largest time stands for no further wake.
Nanos ScriptPlayer::wake_time() const {
  return next_ < items_.size() ? items_[next_].time : std::numeric_limits<Nanos>::max();
}

// Looks only at items not yet played, so this turns false after the last key even if mouse moves
// or shots remain.
bool ScriptPlayer::can_deliver_keys() const {
  return std::any_of(items_.begin() + static_cast<std::ptrdiff_t>(next_), items_.end(),
                     [](const ScriptItem& item) { return item.kind == ScriptItem::Key || item.kind == ScriptItem::ExtendedKey; });
}

void ScriptPlayer::wake(Machine& machine) {
  // Plays all due items in list order and stops at the first later one: with times 5, 5, 9 at time
  // 5, two play and wake_time becomes 9.
  while (next_ < items_.size() && items_[next_].time <= machine.clock.now) {
    // Advancing before acting means an item that throws is not played again.
    const ScriptItem& item = items_[next_++];
    switch (item.kind) {
      case ScriptItem::Key: machine.keyboard.type(item.code); break;
      case ScriptItem::ExtendedKey: machine.keyboard.type_extended(item.code); break;
      case ScriptItem::MouseMove: machine.mouse.move(item.x, item.y); break;
      case ScriptItem::MousePress: machine.mouse.button(item.code, true); break;
      case ScriptItem::MouseRelease: machine.mouse.button(item.code, false); break;
      case ScriptItem::Shot:
        if (machine.vga.mode != mode_graphics) {
          std::fprintf(stderr, "pelbrix: shot:%s: the screen is in text mode; only the graphics screen can be shot\n",
                       item.path.c_str());
          // Under run_entry this ends the program with status 2.
          throw Exit{2};
        }
        host::write_png(item.path, machine.vga.memory.data(), machine.vga.dac.data());
        break;
    }
  }
}

}  // namespace pc
