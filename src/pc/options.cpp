// options.cpp -- the command line and the key script, parsed into a run plan.
#include "options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "../host/video.h"

namespace pc {

namespace {

// For a plain key, code is the character itself; for an extended one it is the scan code that
// getch delivers after a 0.
struct NamedKey {
  std::string_view name;
  bool extended;
  Byte code;
};

// Names are matched exactly, in lower case and without the angle brackets, which parse_script
// strips before it searches here.
constexpr NamedKey named_keys[] = {
    {"esc", false, 27},   {"enter", false, 13}, {"space", false, 32}, {"tab", false, 9},
    {"backspace", false, 8},
    {"up", true, 72},     {"down", true, 80},   {"left", true, 75},   {"right", true, 77},
    {"home", true, 71},   {"end", true, 79},    {"pgup", true, 73},   {"pgdn", true, 81},
    {"ins", true, 82},    {"del", true, 83},    {"f1", true, 59},     {"f2", true, 60},
    {"f3", true, 61},     {"f4", true, 62},     {"f5", true, 63},     {"f6", true, 64},
    {"f7", true, 65},     {"f8", true, 66},     {"f9", true, 67},     {"f10", true, 68},
    {"f11", true, 133},   {"f12", true, 134},
};

// The longest wait, and the latest time, that a key script can name: about 31 years.
constexpr Nanos max_script_time = 1'000'000'000'000'000'000;

// "250ms", "2s", "1.5s": the duration in nanoseconds; nothing if the word is not one (a number
// too long to convert is not one either).
std::optional<Nanos> parse_duration(std::string_view word) {
  // The word splits at the first character that is neither digit nor dot. A word starting with
  // such a character is no duration, and neither is one without a unit, so a lone "5" stays free
  // to be a key.
  std::size_t unit = word.find_first_not_of("0123456789.");
  if (unit == 0 || unit == std::string_view::npos) return std::nullopt;
  std::string_view number = word.substr(0, unit), suffix = word.substr(unit);
  double scale = suffix == "ms" ? 1e6 : suffix == "s" ? 1e9 : 0;
  // A scale of 0 marks an unknown unit. Dots must stand between digits, and there may be one at
  // most: "1.5s" passes, ".5s", "1.s" and "1.2.3s" do not.
  if (scale == 0 || number.front() == '.' || number.back() == '.' ||
      number.find('.') != number.rfind('.'))
    return std::nullopt;
  double value = 0;
  // For "1.5s" this reads 1.5, which the scale of 1e9 turns into 1500000000 ns.
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  value *= scale;
  // The range is checked while the value is still a double, because rounding one too large for the
  // integer type gives no usable result.
  if (!std::isfinite(value) || value > double(max_script_time)) return std::nullopt;
  return static_cast<Nanos>(std::llround(value));
}

// Key script files are short; anything longer (or endless, such as a device) is refused.
constexpr std::size_t max_script_bytes = 1 << 20;

// Returns the error message, or nothing on success, with the contents in text.
std::optional<std::string> read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the key script file '" + path + "'";
  // Asking for one byte above the limit tells a file of exactly the limit from a longer one,
  // without reading on to the end.
  text.resize(max_script_bytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_script_bytes) return "the key script file '" + path + "' is longer than 1 MiB";
  // A file shorter than the buffer ends the read with the eof and fail bits set, which is normal
  // here; only bad means a real read error.
  if (in.bad()) return "cannot read the key script file '" + path + "'";
  return std::nullopt;
}

std::string program_name(const char* argv0) {
  std::string name = argv0 ? argv0 : "pelbrix";
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Waits add to a running time and the other items are stamped with it, so items are appended in
// time order: "250ms a 1s b" puts a at 250 ms and b at 1250 ms. On an error, the items before the
// faulty one remain in the vector.
std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items) {
  Nanos time = 0;
  std::istringstream words{std::string(text)};
  std::string word;
  // Words are split at white space, so a space can be typed only as <space>.
  while (words >> word) {
    if (auto wait = parse_duration(word)) {
      // Comparing with the time remaining, not with the sum, keeps the addition below from
      // overflowing.
      if (*wait > max_script_time - time) return "key script item '" + word + "': the waits add up to more than 31 years";
      time += *wait;
    } else if (word.size() == 1 && static_cast<unsigned char>(word[0]) < 0x80) {
      items.push_back({ScriptItem::Key, time, static_cast<Byte>(word[0]), {}});
    } else if (word.starts_with("shot:") && word.size() > 5) {
      std::string path = word.substr(5);
      // Checked while parsing, so a bad path ends the run before it starts and not when the shot
      // is due.
      if (auto why = unwritable(path)) return "key script item '" + word + "': " + *why;
      items.push_back({ScriptItem::Shot, time, 0, path});
    } else if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
      // A lone "<" has already been taken as a character, and "<>" is too short to get here and
      // ends as an unreadable item.
      std::string_view name = std::string_view(word).substr(1, word.size() - 2);
      auto key = std::find_if(std::begin(named_keys), std::end(named_keys),
                              [&](const NamedKey& k) { return k.name == name; });
      if (key == std::end(named_keys)) return "unknown key '" + word + "' in the key script";
      items.push_back({key->extended ? ScriptItem::ExtendedKey : ScriptItem::Key, time, key->code, {}});
    } else {
      return "cannot read '" + word + "' in the key script (expected a duration such as 250ms or 2s, "
             "one character, a key such as <esc>, or shot:FILE.png)";
    }
  }
  return std::nullopt;
}

// Only asks the file system and creates nothing, so the answer holds for the moment of the call.
std::optional<std::string> unwritable(const std::string& path) {
  if (path.empty()) return "the file name is empty";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "'" + path + "' is a folder";
    // An existing file needs write permission only on itself; the folder matters when the file has
    // yet to be created.
    if (access(path.c_str(), W_OK) != 0) return "'" + path + "' cannot be written (no permission)";
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  // "a.gif" gives ".", "/a.gif" gives "/" (cutting at the slash would leave an empty name), and
  // "out/a.gif" gives "out".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder '" + folder + "' does not exist";
  // Creating a file in a folder takes both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder '" + folder + "' cannot be written (no permission)";
  return std::nullopt;
}

Parsed parse_options(int argc, char** argv) {
  Parsed result;
  Plan& plan = result.plan;
  plan.program = program_name(argc > 0 ? argv[0] : nullptr);
  // The options bind to the locals below and to fields of plan by reference, so their values are
  // valid only after app.parse.
  CLI::App app{plan.program + ": runs a mode-13h program on an emulated VGA PC", plan.program};
  std::string video = "auto", speed = "1", keys, aspect = "4:3";
  app.add_option("--video", video, "Front end: auto, window, terminal or none (headless)")
      ->check(CLI::IsMember({"auto", "window", "terminal", "none"}));
  // Read as text because "max" is allowed beside numbers; it is converted after parsing.
  app.add_option("--speed", speed, "Processor speed: a factor N (1 = the default pace) or max");
  app.add_option("--keys", keys, "Key script, or @FILE to read it from a file");
  app.add_option("--record", plan.record,
                 "Record the graphics screen: an animated GIF (.gif), or a video with sound (.mp4, .webm)");
  app.add_option("--wav", plan.wav, "Write the speaker as a WAV file");
  // The range applies only to a value given; left out, scale keeps its 0, which means the largest
  // fit.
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
  // Prints the message and returns the result with status 2, which tells the caller to end without
  // running the plan.
  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", plan.program.c_str(), message.c_str());
    result.status = 2;
    return result;
  };
  // IsMember has already refused other words, so what is left over can only be "auto".
  plan.video = video == "window" ? Video::Window : video == "terminal" ? Video::Terminal
             : video == "none" ? Video::None : Video::Auto;
  plan.aspect = aspect == "square" ? Aspect::Square : Aspect::Vga;
  if (speed == "max") {
    plan.speed = 0;
  } else {
    char* end = nullptr;
    plan.speed = std::strtod(speed.c_str(), &end);
    // The whole text must be a number: "2x" leaves end at the x. strtod also accepts "inf" and
    // "nan", hence the finite test. 0 is refused because in the plan it stands for max.
    if (end == speed.c_str() || *end || !std::isfinite(plan.speed) || plan.speed <= 0 || plan.speed > 1e6)
      return usage("--speed: '" + speed + "' is not a positive number or max");
  }
  if (app.count("--keys")) {
    // Set whenever the option is given, even if the script holds no items, such as one made only
    // of waits.
    plan.has_script = true;
    std::string text = keys;
    // A leading @ always means a file, so a script typed on the command line cannot begin with the
    // @ key; a wait such as 0ms in front of it gets round that.
    if (keys.starts_with("@")) {
      if (auto why = read_file(keys.substr(1), text)) return usage("--keys: " + *why);
    }
    if (auto why = parse_script(text, plan.script)) return usage("--keys: " + *why);
  }
  if (app.count("--record") && host::extension_of(plan.record) != "gif" && !host::video_format_of(plan.record))
    return usage("--record: '" + plan.record + "' does not end in .gif, .mp4 or .webm");
  // Paths of options left out are empty, which unwritable would refuse, so only options actually
  // given are checked.
  for (auto [option, path] : {std::pair{"--record", &plan.record}, std::pair{"--wav", &plan.wav}}) {
    if (app.count(option)) {
      if (auto why = unwritable(*path)) return usage(std::string(option) + ": " + *why);
    }
  }
  // With status still unset, the caller goes on to run the plan.
  return result;
}

}  // namespace pc
