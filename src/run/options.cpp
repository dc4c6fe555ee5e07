// options.cpp -- the command line and the key script, parsed into a run plan.
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "help.h"
#include "video.h"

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
        if (!value.empty() && *end == 0 && n >= 1 && n <= most) return "";
        return "'" + value + "' is not a whole number from 1 to " + std::to_string(most);
      },
      "");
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

Parsed parse_options(int argc, char** argv, const Program& program, bool takes_arguments) {
  Parsed result;
  Plan& plan = result.plan;
  plan.program = program.name && *program.name ? program.name : program_name(argc > 0 ? argv[0] : nullptr);
  // Every usage error is one line with the program's name, and a second that says where to look.
  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s: '%s --help' lists the options and the key script\n", plan.program.c_str(),
                 message.c_str(), plan.program.c_str(), plan.program.c_str());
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
  if (speed == "max") {
    plan.speed.max = true;
  } else {
    char* end = nullptr;
    plan.speed.factor = std::strtod(speed.c_str(), &end);
    if (end == speed.c_str() || *end || !std::isfinite(plan.speed.factor) || plan.speed.factor <= 0 ||
        plan.speed.factor > Speed::max_factor)
      return usage("--speed: '" + speed + "' is not a positive number or max");
  }
  if (app.count("--keys")) {
    plan.has_script = true;
    std::string text = keys;
    if (keys.starts_with("@")) {
      if (auto why = read_file(keys.substr(1), text)) return usage("--keys: " + *why);
    }
    if (auto why = host::parse_script(text, plan.script)) return usage("--keys: " + *why);
    for (const host::ScriptItem& item : plan.script) {
      if (item.kind != host::ScriptItem::Shot) continue;
      if (auto why = unwritable(item.path)) return usage("--keys: key script item 'shot:" + item.path + "': " + *why);
    }
  }
  if (app.count("--record") && host::extension_of(plan.record) != "gif" && !host::video_format_of(plan.record))
    return usage("--record: '" + plan.record + "' does not end in .gif, .mp4 or .webm");
  for (auto [option, path] : {std::pair{"--record", &plan.record}, std::pair{"--wav", &plan.wav}}) {
    if (app.count(option)) {
      if (auto why = unwritable(*path)) return usage(std::string(option) + ": " + *why);
    }
  }
  return result;
}

}  // namespace pc
