// key_script.cpp -- the key script grammar: waits, keys, named keys and shots, parsed into items.
//
// Kept apart from the command line (options.cpp) so that a front end without a command line, the
// browser page, parses the same grammar.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "options.h"

namespace pc {

namespace {

struct NamedKey {
  std::string_view name;
  bool extended;
  Byte code;
};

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

// What separates the words of a script: the white space of the C locale. (Split by hand, not
// with a string stream, which would bring the whole of iostreams into the WebAssembly build.)
constexpr std::string_view blanks = " \t\n\v\f\r";

// The longest wait, and the latest time, that a key script can name: about 31 years.
constexpr Nanos max_script_time = 1'000'000'000'000'000'000;

// "250ms", "2s", "1.5s": the duration in nanoseconds; nothing if the word is not one (a number
// too long to convert is not one either).
std::optional<Nanos> parse_duration(std::string_view word) {
  std::size_t unit = word.find_first_not_of("0123456789.");
  if (unit == 0 || unit == std::string_view::npos) return std::nullopt;
  std::string_view number = word.substr(0, unit), suffix = word.substr(unit);
  double scale = suffix == "ms" ? 1e6 : suffix == "s" ? 1e9 : 0;
  if (scale == 0 || number.front() == '.' || number.back() == '.' ||
      number.find('.') != number.rfind('.'))
    return std::nullopt;
  // Only digits and one inner point are left, which strtod reads as from_chars would; not every
  // C++ library has from_chars for double (the one of the WebAssembly build has not).
  std::string digits(number);
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(digits.c_str(), &end);
  if (errno == ERANGE || end != digits.c_str() + digits.size()) return std::nullopt;
  value *= scale;
  if (!std::isfinite(value) || value > double(max_script_time)) return std::nullopt;
  return static_cast<Nanos>(std::llround(value));
}

}  // namespace

std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items, ShotCheck check_shot) {
  Nanos time = 0;
  for (std::size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;
       at = text.find_first_not_of(blanks, at)) {
    std::size_t end = std::min(text.find_first_of(blanks, at), text.size());
    std::string word(text.substr(at, end - at));
    at = end;
    if (auto wait = parse_duration(word)) {
      if (*wait > max_script_time - time) return "key script item '" + word + "': the waits add up to more than 31 years";
      time += *wait;
    } else if (word.size() == 1 && static_cast<unsigned char>(word[0]) < 0x80) {
      items.push_back({ScriptItem::Key, time, static_cast<Byte>(word[0]), {}});
    } else if (word.starts_with("shot:") && word.size() > 5) {
      std::string path = word.substr(5);
      if (auto why = check_shot ? check_shot(path) : std::nullopt) return "key script item '" + word + "': " + *why;
      items.push_back({ScriptItem::Shot, time, 0, path});
    } else if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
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

}  // namespace pc
