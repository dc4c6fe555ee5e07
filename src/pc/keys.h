// keys.h -- the one table of PC keys: the names the key script uses, the character codes and the
// extended keys' scan codes, as the window, the terminal and the key script type them.
#pragma once

#include <optional>
#include <string_view>

#include "pc.h"

namespace pc {

// One key as the keyboard queue takes it: a character code, or an extended key's scan code,
// which getch reads as 0 and then the scan code.
struct Key {
  bool extended;
  Byte code;
  bool operator==(const Key&) const = default;
};

// The PC scan codes of the extended keys.
namespace scan {
enum : Byte {
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81,
  Ins = 82, Del = 83, F11 = 133, F12 = 134,
};
}  // namespace scan

// Character codes of the keys that have one but no printable character.
namespace code {
enum : Byte { Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32 };
}  // namespace code

constexpr Key character(Byte code) { return {false, code}; }
constexpr Key extended(Byte scan_code) { return {true, scan_code}; }

struct NamedKey {
  std::string_view name;
  Key key;
};

// Every key with a name, as a key script writes it between < and >.
inline constexpr NamedKey named_keys[] = {
    {"esc", character(code::Esc)},   {"enter", character(code::Enter)},
    {"space", character(code::Space)}, {"tab", character(code::Tab)},
    {"backspace", character(code::Backspace)},
    {"up", extended(scan::Up)},     {"down", extended(scan::Down)},   {"left", extended(scan::Left)},
    {"right", extended(scan::Right)}, {"home", extended(scan::Home)}, {"end", extended(scan::End)},
    {"pgup", extended(scan::PgUp)}, {"pgdn", extended(scan::PgDn)},   {"ins", extended(scan::Ins)},
    {"del", extended(scan::Del)},   {"f1", extended(scan::F1)},       {"f2", extended(scan::F2)},
    {"f3", extended(scan::F3)},     {"f4", extended(scan::F4)},       {"f5", extended(scan::F5)},
    {"f6", extended(scan::F6)},     {"f7", extended(scan::F7)},       {"f8", extended(scan::F8)},
    {"f9", extended(scan::F9)},     {"f10", extended(scan::F10)},     {"f11", extended(scan::F11)},
    {"f12", extended(scan::F12)},
};

// The key of that name ("esc", "f12"), if there is one.
constexpr std::optional<Key> key_named(std::string_view name) {
  for (const NamedKey& k : named_keys) {
    if (k.name == name) return k.key;
  }
  return std::nullopt;
}

}  // namespace pc
