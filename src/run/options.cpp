// options.cpp -- the command line and the key script, parsed into a run plan.
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "help.h"
#include "shown.h"
#include "video.h"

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

std::string program_name(const char* argv0) {
  std::string name = argv0 ? argv0 : "pelbrix";
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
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

// Checks that a value is one of `words`, saying so in our words if it is not.
CLI::Validator one_of(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& value) -> std::string {
        if (std::find(words.begin(), words.end(), value) != words.end()) return "";
        std::string list;
        for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
        return "'" + value + "' is not one of " + list;
      },
      "");
}

// Checks that a value is a whole number from 1 to most.
CLI::Validator from_one_to(int most) {
  return CLI::Validator(
      [most](std::string& value) -> std::string {
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        bool number = !value.empty() && *end == 0;
        if (number && n >= 1 && n <= most) return "";
        std::string range = " (a whole number from 1 to " + std::to_string(most) + ")";
        if (number && n > most) return "'" + value + "' is too large" + range;
        if (number) return "'" + value + "' is too small" + range;
        return "'" + value + "' is not a whole number from 1 to " + std::to_string(most);
      },
      "");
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

std::optional<std::string> unwritable_folder(const std::string& path) {
  if (path.empty()) return "the folder name is empty";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "the folder '" + shown_path(path) + "' does not exist";
  if (!S_ISDIR(st.st_mode)) return "'" + shown_path(path) + "' is not a folder";
  if (access(path.c_str(), W_OK | X_OK) != 0) return "the folder '" + shown_path(path) + "' cannot be written (no permission)";
  return std::nullopt;
}

Parsed parse_options(int argc, char** argv, const Program& program, bool takes_arguments) {
  Parsed result;
  Plan& plan = result.plan;
  plan.program = program.name && *program.name ? program.name : program_name(argc > 0 ? argv[0] : nullptr);
  // Every usage error is one line with the program's name, and a second that says where to look.
  // What the user typed is shown escaped, so that it cannot act on the terminal.
  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s: '%s --help' lists the options and the key script\n", plan.program.c_str(),
                 shown(message, 4096).c_str(), plan.program.c_str(), plan.program.c_str());
    result.status = 2;
    return result;
  };
  SplitLine split;
  if (auto why = split_command_line(argc, argv, plan.program, takes_arguments, split)) return usage(*why);
  plan.args = std::move(split.own);

  // The option names here are those of the table in help.cpp, which the help page shows.
  CLI::App app;
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one counts
  app.set_help_flag();  // the page is ours (help.cpp), as is the version line
  bool help = false, version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  std::string video = "auto", speed = "1", keys, aspect = "4:3";
  app.add_option("--video", video)->check(one_of({"auto", "window", "terminal", "none"}));
  app.add_option("--speed", speed);
  app.add_option("--keys", keys);
  app.add_option("--record", plan.record);
  app.add_option("--wav", plan.wav);
  app.add_option("--scale", plan.scale)->check(from_one_to(16));
  app.add_flag("--fullscreen", plan.fullscreen);
  app.add_option("--aspect", aspect)->check(one_of({"4:3", "square"}));
  app.add_flag("--mute", plan.mute);
  std::string capture_format = "gif", colour = "auto";
  app.add_option("--capture-dir", plan.capture_dir);
  app.add_option("--capture-format", capture_format)->check(one_of({"gif", "mp4", "webm"}));
  app.add_option("--color", colour)->check(one_of({"auto", "truecolor", "256"}));
  std::vector<const char*> words{plan.program.c_str()};
  for (const std::string& word : split.common) words.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }
  if (help || version) {
    std::string text = help ? help_page(plan.program, program, takes_arguments) : version_line(plan.program, program);
    result.status = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: cannot write to standard output: %s\n", plan.program.c_str(), std::strerror(errno));
      result.status = 4;
    }
    return result;
  }
  plan.video = video == "window" ? Video::Window : video == "terminal" ? Video::Terminal
             : video == "none" ? Video::None : Video::Auto;
  plan.aspect = aspect == "square" ? Aspect::Square : Aspect::Vga;
  plan.capture_format = capture_format == "mp4" ? CaptureFormat::Mp4 : capture_format == "webm" ? CaptureFormat::Webm
                      : CaptureFormat::Gif;
  plan.colour = colour == "truecolor" ? ColourOption::TrueColour : colour == "256" ? ColourOption::Cube256
              : ColourOption::Auto;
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
  if (app.count("--record") && host::extension_of(plan.record) != "gif" && !host::video_format_of(plan.record))
    return usage("--record: '" + shown_path(plan.record) + "' does not end in .gif, .mp4 or .webm");
  for (auto [option, path] : {std::pair{"--record", &plan.record}, std::pair{"--wav", &plan.wav}}) {
    if (app.count(option)) {
      if (auto why = unwritable(*path)) return usage(std::string(option) + ": " + *why);
    }
  }
  if (app.count("--capture-dir")) {
    if (auto why = unwritable_folder(plan.capture_dir)) return usage("--capture-dir: " + *why);
  }
  if (auto why = shared_output(plan)) return usage(*why);
  return result;
}

}  // namespace pc
