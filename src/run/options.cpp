// options.cpp -- the command line and the key script, parsed into a run plan.
#include "options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "shown.h"

namespace pc {

namespace {

// Key script files are short; anything longer (or endless, such as a device) is refused.
constexpr std::size_t max_script_bytes = 1 << 20;

std::optional<std::string> read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the key script file '" + shown_path(path) + "'";
  text.resize(max_script_bytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_script_bytes) return "the key script file '" + shown_path(path) + "' is longer than 1 MiB";
  if (in.bad()) return "cannot read the key script file '" + shown_path(path) + "'";
  return std::nullopt;
}

// --speed N|max, N from least_factor to most_factor; the reason if the word is no such speed.
std::optional<std::string> parse_speed(const std::string& word, Speed& speed) {
  if (word == "max") {
    speed.max = true;
    return std::nullopt;
  }
  const std::string range = " (a factor from 0.01 to 1000, or max)";
  char* end = nullptr;
  errno = 0;
  double factor = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end || std::isnan(factor)) return "'" + shown(word) + "' is not a number or max" + range;
  if (factor > Speed::most_factor) return "'" + shown(word) + "' is too large" + range;
  if (factor < Speed::least_factor) return "'" + shown(word) + "' is too small" + range;
  speed.factor = factor;
  return std::nullopt;
}

// --scale N, 1 to 16.
std::string check_scale(const std::string& word) {
  char* end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  bool integer = end != word.c_str() && !*end && value == std::floor(value);
  if (!integer) return "'" + shown(word) + "' is not a whole number (1 to 16)";
  if (value > 16) return "'" + shown(word) + "' is too large (1 to 16)";
  if (value < 1) return "'" + shown(word) + "' is too small (1 to 16)";
  return "";
}

// Help or version text went out whole to standard output; else it is reported (status 4).
int written_out(const std::string& program) {
  std::cout.flush();
  bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  if (ok) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(), errno ? std::strerror(errno) : "write error");
  std::clearerr(stdout);
  std::cout.clear();
  return 4;
}

// What identifies the file a path names: the file itself where it exists (a link leads to its
// target), else the real path of its folder and its own name.
struct FileIdentity {
  bool exists = false, device = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string resolved;
};

FileIdentity identify(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = S_ISCHR(st.st_mode);  // /dev/null and the like take any number of writers
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char real[PATH_MAX];
  id.resolved = (realpath(folder.c_str(), real) ? std::string(real) : folder) + "/" +
                (slash == std::string::npos ? path : path.substr(slash + 1));
  return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return !a.device && a.dev == b.dev && a.ino == b.ino;
  return a.resolved == b.resolved;
}

// One file named by a recording and by another output (the other recording, a screenshot):
// they would overwrite each other. Screenshots may share a file: the last one stays.
std::optional<std::string> shared_output(const Plan& plan) {
  struct Use {
    std::string what, path;
    bool recording;
  };
  std::vector<Use> uses;
  if (!plan.record.empty()) uses.push_back({"--record '" + shown_path(plan.record) + "'", plan.record, true});
  if (!plan.wav.empty()) uses.push_back({"--wav '" + shown_path(plan.wav) + "'", plan.wav, true});
  for (const host::ScriptItem& item : plan.script) {
    if (item.kind == host::ScriptItem::Shot) uses.push_back({"the key script's 'shot:" + shown_path(item.path) + "'", item.path, false});
  }
  std::vector<FileIdentity> ids;
  for (const Use& use : uses) ids.push_back(identify(use.path));
  for (std::size_t i = 0; i < uses.size(); ++i) {
    for (std::size_t j = i + 1; j < uses.size(); ++j) {
      if ((uses[i].recording || uses[j].recording) && same_file(ids[i], ids[j]))
        return uses[i].what + " and " + uses[j].what + " name the same file: each would overwrite the other";
    }
  }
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
    if (S_ISDIR(st.st_mode)) return "'" + shown_path(path) + "' is a folder";
    if (access(path.c_str(), W_OK) != 0) return "'" + shown_path(path) + "' cannot be written (no permission)";
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder '" + shown_path(folder) + "' does not exist";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder '" + shown_path(folder) + "' cannot be written (no permission)";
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
  app.add_option("--scale", plan.scale, "Window size: N times 320 x 240")->check(CLI::Validator(check_scale, "1 to 16"));
  app.add_flag("--fullscreen", plan.fullscreen, "Start the window full screen");
  app.add_option("--aspect", aspect, "Pixel shape: 4:3 (as a VGA monitor showed it) or square")
      ->check(CLI::IsMember({"4:3", "square"}));
  app.add_flag("--mute", plan.mute, "No sound from the speaker");
  std::string version = plan.program == "pelbrix" ? "pelbrix " PELBRIX_VERSION
                                                  : plan.program + " (on pelbrix " PELBRIX_VERSION ")";
  app.set_version_flag("--version", version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {  // help or version
      errno = 0;
      app.exit(e);
      result.status = written_out(plan.program);
      return result;
    }
    // The message may quote what the user typed: shown escaped, and long words shortened.
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", shown(e.what(), 400).c_str());
    result.status = 2;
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
  if (auto why = parse_speed(speed, plan.speed)) return usage("--speed: " + *why);
  if (app.count("--keys")) {
    plan.has_script = true;
    std::string text = keys;
    if (keys.starts_with("@")) {
      if (auto why = read_file(keys.substr(1), text)) return usage("--keys: " + *why);
    }
    if (auto why = host::parse_script(text, plan.script)) return usage("--keys: " + *why);
    for (const host::ScriptItem& item : plan.script) {
      if (item.kind != host::ScriptItem::Shot) continue;
      if (auto why = unwritable(item.path)) return usage("--keys: key script item 'shot:" + shown_path(item.path) + "': " + *why);
    }
  }
  for (auto [option, path] : {std::pair{"--record", &plan.record}, std::pair{"--wav", &plan.wav}}) {
    if (app.count(option)) {
      if (auto why = unwritable(*path)) return usage(std::string(option) + ": " + *why);
    }
  }
  if (auto why = shared_output(plan)) return usage(*why);
  return result;
}

}  // namespace pc
