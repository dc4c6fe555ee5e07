// script.cpp -- the key script: parsed into timed items, played as keys and screenshots.
#include "script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "shown.h"

namespace host {

namespace {

// The longest wait, and the latest time, that a key script can name: about 31 years.
constexpr pc::Nanos max_script_time = 1'000'000'000'000'000'000;

// "250ms", "2s", "1.5s": the duration in nanoseconds; nothing if the word is not one, or if it
// is one longer than any script can wait (too_large then says so).
std::optional<pc::Nanos> parse_duration(std::string_view word, bool& too_large) {
  too_large = false;
  std::size_t unit = word.find_first_not_of("0123456789.");
  if (unit == 0 || unit == std::string_view::npos) return std::nullopt;
  std::string_view number = word.substr(0, unit), suffix = word.substr(unit);
  double scale = suffix == "ms" ? 1e6 : suffix == "s" ? 1e9 : 0;
  if (scale == 0 || number.front() == '.' || number.back() == '.' ||
      number.find('.') != number.rfind('.'))
    return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  std::size_t first = number.find_first_not_of('0');
  bool whole_part = first != std::string_view::npos && number[first] != '.';  // not an underflow
  too_large = error == std::errc::result_out_of_range && whole_part;
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  value *= scale;
  too_large = !std::isfinite(value) || value > double(max_script_time);
  if (too_large) return std::nullopt;
  return static_cast<pc::Nanos>(std::llround(value));
}

}  // namespace

std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items) {
  pc::Nanos time = 0;
  std::istringstream words{std::string(text)};
  std::string word;
  bool too_large = false;
  while (words >> word) {
    if (auto wait = parse_duration(word, too_large)) {
      if (*wait > max_script_time - time) return "key script item '" + pc::shown(word) + "': the waits add up to more than 31 years";
      time += *wait;
    } else if (word.size() == 1 && static_cast<unsigned char>(word[0]) < 0x80) {
      items.push_back({ScriptItem::Key, time, pc::character(static_cast<Byte>(word[0])), {}});
    } else if (word.starts_with("shot:") && word.size() > 5) {
      items.push_back({ScriptItem::Shot, time, {}, word.substr(5)});
    } else if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
      auto key = pc::key_named(std::string_view(word).substr(1, word.size() - 2));
      if (!key) return "unknown key '" + pc::shown(word) + "' in the key script";
      items.push_back({ScriptItem::Key, time, *key, {}});
    } else if (too_large) {
      return "key script item '" + pc::shown(word) + "': the wait is too large (at most 31 years)";
    } else {
      return "cannot read '" + pc::shown(word) + "' in the key script (expected a duration such as 250ms or 2s, "
             "one character, a key such as <esc>, or shot:FILE.png)";
    }
  }
  return std::nullopt;
}

pc::Nanos ScriptPlayer::wake_time() const {
  return next_ < items_.size() ? items_[next_].time : std::numeric_limits<pc::Nanos>::max();
}

bool ScriptPlayer::can_deliver_keys() const {
  return std::any_of(items_.begin() + static_cast<std::ptrdiff_t>(next_), items_.end(),
                     [](const ScriptItem& item) { return item.kind == ScriptItem::Key; });
}

void ScriptPlayer::wake(const pc::View& view, pc::Input& input) {
  while (next_ < items_.size() && items_[next_].time <= view.now()) {
    const ScriptItem& item = items_[next_++];
    if (item.kind == ScriptItem::Key) {
      input.type(item.key);
      continue;
    }
    if (!view.graphics())
      throw pc::Exit{2, "shot:" + pc::shown_path(item.path) + ": the screen is in text mode; only the graphics screen can be shot"};
    shoot_(item.path, view);
  }
}

}  // namespace host
