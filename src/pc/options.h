// options.h -- what a run is asked to do: the common options and the key script, parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

namespace pc {

// One item of a key script, carried out at `time` on the emulated clock.
struct ScriptItem {
  enum Kind { Key, ExtendedKey, Shot } kind;
  Nanos time;
  Byte code;         // the character code, or the scan code of an extended key
  std::string path;  // for Shot
};

enum class Video { Auto, Window, Terminal, None };
enum class Aspect { Vga, Square };

struct Plan {
  std::string program = "pelbrix";
  Video video = Video::Auto;
  double speed = 1.0;  // processor factor; 0 for max
  bool has_script = false;
  std::vector<ScriptItem> script;
  std::string record;  // GIF, MP4 or WebM path (by its extension), empty for none
  std::string wav;     // WAV path, empty for none
  // Window front end.
  int scale = 0;  // 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  Aspect aspect = Aspect::Vga;
  bool mute = false;
};

// Parses a key script; on a malformed item returns a message naming it.
std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items);

// The outcome of parsing the command line: run with the plan, or end at once with status.
struct Parsed {
  std::optional<int> status;  // set for --help, --version and usage errors
  Plan plan;
};
Parsed parse_options(int argc, char** argv);

// Why a path cannot be written (missing folder, no permission, a folder), or nothing if it can.
std::optional<std::string> unwritable(const std::string& path);

}  // namespace pc
