// options.cpp -- the command line and the key script, parsed into a run plan.
#include "options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

// Key script files are short; anything longer (or endless, such as a device) is refused.
constexpr std::size_t max_script_bytes = 1 << 20;

std::optional<std::string> read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the key script file '" + path + "'";
  text.resize(max_script_bytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_script_bytes) return "the key script file '" + path + "' is longer than 1 MiB";
  if (in.bad()) return "cannot read the key script file '" + path + "'";
  return std::nullopt;
}

std::string program_name(const char* argv0) {
  std::string name = argv0 ? argv0 : "pelbrix";
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::optional<std::string> unwritable(const std::string& path) {
  if (path.empty()) return "the file name is empty";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "'" + path + "' is a folder";
    if (access(path.c_str(), W_OK) != 0) return "'" + path + "' cannot be written (no permission)";
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder '" + folder + "' does not exist";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder '" + folder + "' cannot be written (no permission)";
  return std::nullopt;
}

Parsed parse_options(int argc, char** argv) {
  Parsed result;
  Plan& plan = result.plan;
  plan.program = program_name(argc > 0 ? argv[0] : nullptr);
  CLI::App app{plan.program + ": runs a mode-13h program on an emulated VGA PC", plan.program};
  std::string video = "auto", speed = "1", keys, aspect = "4:3";
  app.add_option("--video", video, "Front end: auto, window, terminal or none (headless)")
      ->check(CLI::IsMember({"auto", "window", "terminal", "none"}));
  app.add_option("--speed", speed, "Processor speed: a factor N (1 = the default pace) or max");
  app.add_option("--keys", keys, "Key script, or @FILE to read it from a file");
  app.add_option("--record", plan.record, "Write an animated GIF of the graphics screen");
  app.add_option("--wav", plan.wav, "Write the speaker as a WAV file");
  app.add_option("--scale", plan.scale, "Window size: N times 320 x 240")->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen", plan.fullscreen, "Start the window full screen");
  app.add_option("--aspect", aspect, "Pixel shape: 4:3 (as a VGA monitor showed it) or square")
      ->check(CLI::IsMember({"4:3", "square"}));
  app.add_flag("--mute", plan.mute, "No sound from the speaker");
  app.set_version_flag("--version", "pelbrix " PELBRIX_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    result.status = app.exit(e);  // help and version print and give 0; errors print and give 2
    if (*result.status != 0) result.status = 2;
    return result;
  }
  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", plan.program.c_str(), message.c_str());
    result.status = 2;
    return result;
  };
  plan.video = video == "window" ? Video::Window : video == "terminal" ? Video::Terminal
             : video == "none" ? Video::None : Video::Auto;
  plan.aspect = aspect == "square" ? Aspect::Square : Aspect::Vga;
  if (speed == "max") {
    plan.speed = 0;
  } else {
    char* end = nullptr;
    plan.speed = std::strtod(speed.c_str(), &end);
    if (end == speed.c_str() || *end || !std::isfinite(plan.speed) || plan.speed <= 0 || plan.speed > 1e6)
      return usage("--speed: '" + speed + "' is not a positive number or max");
  }
  if (app.count("--keys")) {
    plan.has_script = true;
    std::string text = keys;
    if (keys.starts_with("@")) {
      if (auto why = read_file(keys.substr(1), text)) return usage("--keys: " + *why);
    }
    if (auto why = parse_script(text, plan.script, unwritable)) return usage("--keys: " + *why);
  }
  for (auto [option, path] : {std::pair{"--record", &plan.record}, std::pair{"--wav", &plan.wav}}) {
    if (app.count(option)) {
      if (auto why = unwritable(*path)) return usage(std::string(option) + ": " + *why);
    }
  }
  return result;
}

}  // namespace pc
