// terminal_keys.h -- turns the bytes a terminal sends for keys into PC key codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"

namespace host::term {

using pc::Key;

// A mouse report of a terminal in SGR mode (CSI < b ; x ; y M, or m for a release): the button
// code as the terminal sends it (0 left, 1 middle, 2 right; 32 added while moving, 64 for the
// wheel) and the cell, counted from 1.
struct MouseReport {
  int code;
  int column, row;
  bool release;
  bool operator==(const MouseReport&) const = default;
};

// A decoder of the key input of a terminal in raw mode. Printable characters and control codes
// pass as they are (Delete, 127, as Backspace 8); the escape sequences of the cursor keys, Home,
// End, PgUp, PgDn, Ins, Del and F1-F12 (xterm, VT220, rxvt and Linux console forms, with or
// without modifiers) become extended keys with the PC scan codes. Modifiers are ignored but for
// Ctrl on F7, F8, F10, F11 and F12 (xterm's CSI n;5~, rxvt's CSI n^), which give the PC's codes of
// those keys with Ctrl: they are the run's own keys (controls.h). Unknown sequences and bytes
// outside ASCII are dropped, a sequence too long for any key with all of its bytes (parameters
// saturate, so a long number is no problem either); so are device control strings (ESC P ...
// ST), the terminal's replies to queries, whole however long. A lone Esc is told apart from the
// start of a sequence by time: it is the Esc key once escape_timeout passed with nothing after
// it; a reply cut off that long is dropped.
class KeyDecoder {
 public:
  static constexpr std::int64_t escape_timeout = 50'000'000;  // nanoseconds

  // Decodes bytes that arrived at wall time now (ns) and appends the complete keys to keys.
  void feed(std::string_view bytes, std::int64_t now, std::vector<Key>& keys);
  // Appends what a sequence left unfinished for longer than escape_timeout stands for.
  void tick(std::int64_t now, std::vector<Key>& keys);
  // Moves the mouse reports decoded so far (in SGR mode's form; other reports are dropped) to mice.
  void take_mouse(std::vector<MouseReport>& mice);

 private:
  void decode(std::vector<Key>& keys);
  std::size_t skip_dropped(std::size_t i);

  std::string pending_;            // bytes received and not yet decoded, an unfinished sequence
  std::int64_t pending_since_ = 0;  // when pending_ became non-empty
  bool discarding_ = false;         // within a sequence that was too long, until its final byte
  bool in_string_ = false;          // within a string that was too long, until its end
  std::vector<MouseReport> mice_;   // decoded, not yet taken
};

}  // namespace host::term
