// script.cpp -- the key script: parsed into timed items, played as keys and screenshots.
#include "script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "shown.h"

namespace host {

namespace {

// What separates the words of a script: the white space of the C locale. (Split by hand, not
// with a string stream, which would bring the whole of iostreams into the WebAssembly build.)
constexpr std::string_view blanks = " \t\n\v\f\r";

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
  // Only digits and one inner point are left, which strtod reads as from_chars would; not every
  // C++ library has from_chars for double (the one of the WebAssembly build has not).
  std::string digits(number);
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(digits.c_str(), &end);
  too_large = errno == ERANGE && value > 1;  // not an underflow
  if (errno == ERANGE || end != digits.c_str() + digits.size()) return std::nullopt;
  value *= scale;
  too_large = !std::isfinite(value) || value > double(max_script_time);
  if (too_large) return std::nullopt;
  return static_cast<pc::Nanos>(std::llround(value));
}

// "120,45": a pixel of the 320 x 200 screen.
bool parse_pixel(std::string_view text, int& x, int& y) {
  auto number = [](std::string_view digits, int limit, int& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && digits.front() != '-' && digits.front() != '+' && error == std::errc() &&
           end == digits.data() + digits.size() && value < limit;
  };
  std::size_t comma = text.find(',');
  return comma != std::string_view::npos && number(text.substr(0, comma), pc::screen_width, x) &&
         number(text.substr(comma + 1), pc::screen_height, y);
}

// How long a click holds the button down.
constexpr pc::Nanos click_time = 50 * pc::ns_per_ms;

constexpr std::string_view mouse_verbs[] = {"mouse:", "press:", "release:", "click:"};

bool is_mouse_item(std::string_view word) {
  return std::any_of(std::begin(mouse_verbs), std::end(mouse_verbs), [&](std::string_view v) { return word.starts_with(v); });
}

// mouse:X,Y moves to a screen pixel; press:BUTTON and release:BUTTON; click:BUTTON presses,
// waits click_time and releases. On a malformed item returns a message naming it.
std::optional<std::string> parse_mouse(const std::string& word, pc::Nanos& time, std::vector<ScriptItem>& items) {
  static constexpr std::string_view buttons[] = {"left", "right", "middle"};
  std::size_t colon = word.find(':');
  std::string_view verb = std::string_view(word).substr(0, colon), what = std::string_view(word).substr(colon + 1);
  if (verb == "mouse") {
    int x = 0, y = 0;
    if (!parse_pixel(what, x, y)) return "key script item '" + pc::shown(word) + "': expected mouse:X,Y with X 0-319 and Y 0-199";
    items.push_back({ScriptItem::MouseMove, time, {}, {}, x, y});
    return std::nullopt;
  }
  auto button = std::find(std::begin(buttons), std::end(buttons), what);
  if (button == std::end(buttons)) return "key script item '" + pc::shown(word) + "': the button is left, right or middle";
  if (verb == "click" && click_time > max_script_time - time) return "key script item '" + pc::shown(word) + "': the waits add up to more than 31 years";
  int index = static_cast<int>(button - std::begin(buttons));
  if (verb != "release") items.push_back({ScriptItem::MousePress, time, {}, {}, index});
  if (verb == "click") time += click_time;
  if (verb != "press") items.push_back({ScriptItem::MouseRelease, time, {}, {}, index});
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_script(std::string_view text, std::vector<ScriptItem>& items) {
  pc::Nanos time = 0;
  bool too_large = false;
  for (std::size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;
       at = text.find_first_not_of(blanks, at)) {
    std::size_t end = std::min(text.find_first_of(blanks, at), text.size());
    std::string word(text.substr(at, end - at));
    at = end;
    if (auto wait = parse_duration(word, too_large)) {
      if (*wait > max_script_time - time) return "key script item '" + pc::shown(word) + "': the waits add up to more than 31 years";
      time += *wait;
    } else if (word.size() == 1 && static_cast<unsigned char>(word[0]) < 0x80) {
      items.push_back({ScriptItem::Key, time, pc::character(static_cast<Byte>(word[0])), {}});
    } else if (is_mouse_item(word)) {
      if (auto why = parse_mouse(word, time, items)) return *why;
    } else if (word == "capture:video" || word == "capture:sound") {
      items.push_back({ScriptItem::Capture, time, {}, {}, 0, 0, word == "capture:video" ? pc::Capture::Video : pc::Capture::Sound});
    } else if (word.starts_with("capture:")) {
      return "key script item '" + pc::shown(word) + "': expected capture:video or capture:sound";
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
             "one character, a key such as <esc>, shot:FILE.png, capture:video, capture:sound, "
             "mouse:X,Y, or press:, release: or click: with left, right or middle)";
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
    switch (item.kind) {
      case ScriptItem::Key: input.type(item.key); continue;
      case ScriptItem::MouseMove: input.mouse_move(item.x, item.y); continue;
      case ScriptItem::MousePress: input.mouse_button(item.x, true); continue;
      case ScriptItem::MouseRelease: input.mouse_button(item.x, false); continue;
      case ScriptItem::Capture: input.request_capture(item.capture); continue;
      case ScriptItem::Shot: break;
    }
    if (!view.graphics())
      throw pc::Exit{2, "shot:" + pc::shown_path(item.path) + ": the screen is in text mode; only the graphics screen can be shot"};
    shoot_(item.path, view);
  }
}

}  // namespace host
