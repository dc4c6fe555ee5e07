// keys.h -- the one table of PC keys: the names the key script uses, the character codes and the
// extended keys' scan codes, as the window, the terminal and the key script type them, and the
// scan code of the key of each character, as the BIOS keyboard service reports it.
#pragma once

#include <array>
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
  // With Ctrl held: the keys that run the run (controls.h) rather than reach the program.
  CtrlF7 = 100, CtrlF8 = 101, CtrlF10 = 103, CtrlF11 = 137, CtrlF12 = 138,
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


// The make code of the key that types character c on a US layout, with or without Shift or
// Ctrl: 'a', 'A' and Ctrl+A (1) all come from the key 1Eh. Esc, Backspace, Tab and Enter are
// their own keys; 0 is Ctrl+2, 30 Ctrl+6, 31 Ctrl+-, 127 Ctrl+Backspace. Codes 128 and up come
// from no key (they are typed with Alt and the keypad) and read as scan code 0.
constexpr Byte scan_code_of(Byte c) {
  constexpr std::array<Byte, 26> letters = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // The printable characters 32 .. 64 (space, punctuation, digits) and 91 .. 96, 123 .. 126.
  constexpr std::array<Byte, 33> low = {0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A,
                                        0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, 0x0B, 0x02,
                                        0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27,
                                        0x27, 0x33, 0x0D, 0x34, 0x35, 0x03};
  constexpr std::array<Byte, 6> brackets = {0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29};  // [ \ ] ^ _ `
  constexpr std::array<Byte, 4> braces = {0x1A, 0x2B, 0x1B, 0x29};                // { | } ~
  switch (c) {
    case 0: return 0x03;
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 13: return 0x1C;
    case 27: return 0x01;
    case 28: return 0x2B;
    case 29: return 0x1B;
    case 30: return 0x07;
    case 31: return 0x0C;
    case 127: return 0x0E;
    default: break;
  }
  if (c >= 1 && c <= 26) return letters[c - 1];
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= 32 && c <= 64) return low[c - 32];
  if (c >= 91 && c <= 96) return brackets[c - 91];
  if (c >= 123 && c <= 126) return braces[c - 123];
  return 0;
}

}  // namespace pc
