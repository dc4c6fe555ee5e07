// terminal_keys.cpp -- the terminal's key bytes and escape sequences as PC key codes.
#include "terminal_keys.h"

#include <algorithm>
#include <optional>

namespace host::term {

namespace {

constexpr char esc = 27;
constexpr char bel = 7;
// No key's sequence is longer; a longer one is dropped whole (however long it goes on).
constexpr std::size_t max_sequence = 32;
// No reply to a query of ours is longer; a longer string is dropped to its end all the same.
constexpr std::size_t max_string = 512;
// Parameters saturate here, above every key's number.
constexpr int max_parameter = 9999;

using namespace pc::scan;

// The key of a sequence that ends in a letter: CSI A, SS3 A, CSI 1;5A and the like.
std::optional<Byte> letter_key(char final) {
  switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    default: return std::nullopt;
  }
}

// The keys that, with Ctrl held, are the run's own (controls.h): their PC codes with Ctrl.
std::optional<Byte> ctrl_key(int n) {
  switch (n) {
    case 18: return CtrlF7;
    case 19: return CtrlF8;
    case 21: return CtrlF10;
    case 23: return CtrlF11;
    case 24: return CtrlF12;
    default: return std::nullopt;
  }
}

// The key of a VT220-style sequence CSI n ~ (modifiers after a ';' are ignored).
std::optional<Byte> tilde_key(int n) {
  static constexpr struct {
    int number;
    Byte scan;
  } keys[] = {{1, Home}, {2, Ins}, {3, Del},  {4, End},  {5, PgUp}, {6, PgDn}, {7, Home},
              {8, End},  {11, F1}, {12, F2},  {13, F3},  {14, F4},  {15, F5},  {17, F6},
              {18, F7},  {19, F8}, {20, F9},  {21, F10}, {23, F11}, {24, F12}};
  for (auto key : keys) {
    if (key.number == n) return key.scan;
  }
  return std::nullopt;
}

// Whether s starts a device control string (ESC P and a parameter or intermediate byte): a
// terminal's reply to a query (XTVERSION, XTGETTCAP, DECRQSS), which no key sends.
bool string_start(std::string_view s) {
  return s.size() >= 3 && s[1] == 'P' && std::string_view("0123456789;<=>?+$|").find(s[2]) != std::string_view::npos;
}

// The length of a device control string at the start of s, to its ST (ESC \) or BEL; one cut
// off by another Esc ends before it; 0 while it is unfinished.
std::size_t string_length(std::string_view s) {
  for (std::size_t i = 3; i < s.size(); ++i) {
    if (s[i] == bel) return i + 1;
    if (s[i] != esc) continue;
    if (i + 1 == s.size()) return 0;
    return s[i + 1] == '\\' ? i + 2 : i;
  }
  return 0;
}

// The length of the escape sequence at the start of s (s[0] is Esc); 0 while it is unfinished.
// Esc followed by anything but '[', 'O' or a device control string is a sequence of its own:
// the Esc key.
std::size_t sequence_length(std::string_view s) {
  if (s.size() < 2) return 0;
  if (s[1] == 'O') return s.size() < 3 ? 0 : 3;
  if (s[1] == 'P') return s.size() < 3 ? 0 : string_start(s) ? string_length(s) : 1;
  if (s[1] != '[') return 1;
  if (s.size() > 2 && s[2] == '[') return s.size() < 4 ? 0 : 4;  // Linux console F1-F5
  for (std::size_t i = 2; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;  // the final byte
    if (b < 0x20 || b > 0x3F) return i;        // broken off: drop what came so far
  }
  return 0;
}

// The key that a whole sequence stands for, if any.
std::optional<Key> sequence_key(std::string_view s) {
  if (s.size() == 1) return pc::character(pc::code::Esc);
  char final = s.back();
  if (s[1] == 'O') {
    if (auto scan = letter_key(final)) return Key{true, *scan};
    return std::nullopt;
  }
  if (s.size() == 4 && s[2] == '[') {
    if (final >= 'A' && final <= 'E') return Key{true, static_cast<Byte>(F1 + (final - 'A'))};
    return std::nullopt;
  }
  std::string_view params = s.substr(2, s.size() - 3);
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return std::nullopt;  // private: replies, mice
  std::optional<Byte> scan;
  if (final == '~' || final == '^') {
    // CSI n ~, with the modifiers after ';' (5: Ctrl), or rxvt's CSI n ^ with Ctrl.
    int n = 0, modifiers = 0;
    std::size_t i = 0;
    for (; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) n = std::min(max_parameter, n * 10 + (params[i] - '0'));
    if (i < params.size() && params[i] == ';') {
      for (++i; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i)
        modifiers = std::min(max_parameter, modifiers * 10 + (params[i] - '0'));
    }
    bool ctrl = final == '^' || modifiers == 5;
    scan = ctrl && ctrl_key(n) ? ctrl_key(n) : final == '~' ? tilde_key(n) : std::nullopt;
  } else {
    scan = letter_key(final);
  }
  if (scan) return Key{true, *scan};
  return std::nullopt;
}

// A byte that is no part of a sequence.
void plain_byte(unsigned char b, std::vector<Key>& keys) {
  if (b == 127) {
    keys.push_back(pc::character(pc::code::Backspace));  // as most terminals send it
  } else if (b < 0x80) {
    keys.push_back({false, b});
  }
}

// The report of an SGR mouse sequence, CSI < code ; column ; row M or m; nothing for any other.
std::optional<MouseReport> mouse_report(std::string_view s) {
  if (s.size() < 4 || s[1] != '[' || s[2] != '<' || (s.back() != 'M' && s.back() != 'm')) return std::nullopt;
  int numbers[3] = {0, 0, 0};
  std::size_t count = 0;
  for (char c : s.substr(3, s.size() - 4)) {
    if (c == ';' && count < 2) {
      ++count;
    } else if (c >= '0' && c <= '9') {
      numbers[count] = std::min(max_parameter, numbers[count] * 10 + (c - '0'));
    } else {
      return std::nullopt;
    }
  }
  if (count != 2) return std::nullopt;
  return MouseReport{numbers[0], numbers[1], numbers[2], s.back() == 'm'};
}

}  // namespace

// Skips the rest of a sequence that was too long: its parameter and intermediate bytes, then its
// final byte; or of a string, to its end. Returns where decoding goes on.
std::size_t KeyDecoder::skip_dropped(std::size_t i) {
  while (in_string_ && i < pending_.size()) {
    if (pending_[i] == esc) {
      if (i + 1 == pending_.size()) break;  // its ST, or what follows: the next read says
      in_string_ = false;
      if (pending_[i + 1] == '\\') i += 2;  // else the Esc starts what follows the string
      break;
    }
    in_string_ = pending_[i++] != bel;
  }
  while (discarding_ && i < pending_.size()) {
    auto b = static_cast<unsigned char>(pending_[i]);
    if (b < 0x20 || b > 0x7E) {
      discarding_ = false;  // broken off: the byte is read as it is
    } else {
      ++i;
      if (b >= 0x40) discarding_ = false;  // the final byte
    }
  }
  return i;
}

void KeyDecoder::decode(std::vector<Key>& keys) {
  std::size_t i = skip_dropped(0);
  while (i < pending_.size() && !in_string_) {
    if (pending_[i] != esc) {
      plain_byte(static_cast<unsigned char>(pending_[i++]), keys);
      continue;
    }
    std::string_view rest = std::string_view(pending_).substr(i);
    std::size_t length = sequence_length(rest);
    bool string = string_start(rest);
    if (length == 0 && rest.size() > (string ? max_string : max_sequence)) {  // drop it, and what follows of it
      (string ? in_string_ : discarding_) = true;
      i = pending_.size() - (string && rest.back() == esc);  // an Esc at the end may be its ST
      break;
    }
    if (length == 0) break;
    if (string) {  // a terminal's reply: never a key
      i += length;
      continue;
    }
    if (length > max_sequence) {
      i += length;
      continue;
    }
    if (auto report = mouse_report(rest.substr(0, length))) {
      mice_.push_back(*report);
    } else if (auto key = sequence_key(rest.substr(0, length))) {
      keys.push_back(*key);
    }
    i += length;
  }
  pending_.erase(0, i);
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now, std::vector<Key>& keys) {
  if (bytes.empty()) return;
  std::size_t before = pending_.size();
  if (before == 0) pending_since_ = now;
  pending_.append(bytes);
  decode(keys);
  // What is left over started in these bytes if the older ones were all used.
  if (!pending_.empty() && pending_.size() <= bytes.size() && before > 0) pending_since_ = now;
}

void KeyDecoder::tick(std::int64_t now, std::vector<Key>& keys) {
  if (pending_.empty() || now - pending_since_ < escape_timeout) return;
  if (in_string_ || string_start(pending_)) {  // a reply cut off: what came of it is dropped
    pending_.clear();
    in_string_ = false;
    return;
  }
  // Nothing completed the sequence in time: its Esc was the Esc key, the rest typed after it.
  keys.push_back(pc::character(pc::code::Esc));
  pending_.erase(0, 1);
  decode(keys);
  pending_since_ = now;
}

void KeyDecoder::take_mouse(std::vector<MouseReport>& mice) {
  mice.insert(mice.end(), mice_.begin(), mice_.end());
  mice_.clear();
}

}  // namespace host::term
