// options.h -- what a run is asked to do: the common options and the key script, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices.h"
#include "pc.h"
#include "script.h"

namespace pc {

enum class Video { Auto, Window, Terminal, None };
enum class CaptureFormat { Gif, Mp4, Webm };
// The terminal's colours: asked of it (auto), or said by hand.
enum class ColourOption { Auto, TrueColour, Cube256 };

struct Plan {
  std::string program = "pelbrix";  // the program's name: its own word for it, else argv[0]'s base name
  std::vector<std::string> args;    // the program's own arguments, in order, without its name
  Video video = Video::Auto;
  Speed speed;
  bool has_script = false;
  std::vector<host::ScriptItem> script;
  std::string record;  // GIF, MP4 or WebM path (by its extension), empty for none
  std::string wav;     // WAV path, empty for none
  std::string capture_dir = ".";  // where the capture keys write
  CaptureFormat capture_format = CaptureFormat::Gif;
  ColourOption colour = ColourOption::Auto;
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
// Parses argv for the program that says `program` of itself; takes_arguments is whether its entry
// takes arguments (see pc::run). Help, version and usage errors are printed here.
Parsed parse_options(int argc, char** argv, const Program& program = {}, bool takes_arguments = false);

// Why a path cannot be written (missing folder, no permission, a folder), or nothing if it can.
std::optional<std::string> unwritable(const std::string& path);
// Why files cannot be made in a folder (missing, not a folder, no permission), or nothing.
std::optional<std::string> unwritable_folder(const std::string& path);

}  // namespace pc
