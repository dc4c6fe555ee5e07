// options.h -- what a run is asked to do: the common options and the key script, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices.h"
#include "script.h"

namespace pc {

enum class Video { Auto, Window, Terminal, None };

struct Plan {
  std::string program = "pelbrix";  // the program's name, from argv[0]
  Video video = Video::Auto;
  Speed speed;
  bool has_script = false;
  std::vector<host::ScriptItem> script;
  std::string record;  // GIF path, empty for none
  std::string wav;     // WAV path, empty for none
  // Window front end.
  int scale = 0;  // 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  Aspect aspect = Aspect::Vga;
  bool mute = false;
};

// The outcome of parsing the command line: run with the plan, or end at once with status.
struct Parsed {
  std::optional<int> status;  // set for --help, --version and usage errors
  Plan plan;
};
Parsed parse_options(int argc, char** argv);

// Why a path cannot be written (missing folder, no permission, a folder), or nothing if it can.
std::optional<std::string> unwritable(const std::string& path);

}  // namespace pc
