// scan_codes.h -- the PC scan code of each ASCII character, as a US keyboard types it.
#pragma once

#include <array>

#include "pc.h"

namespace pc {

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
