// shown.cpp -- escaping and shortening a user's word for a message.
#include "shown.h"

#include <vector>

namespace pc {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of s, or 0 if s does
// not start with one (a control character, C1 included, or a byte that is not UTF-8).
std::size_t printable_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || (lead >= 0xF0 && length != 4) || s.size() < length) return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF));
  bool c1 = code < 0xA0, surrogate = code >= 0xD800 && code < 0xE000;
  return overlong || c1 || surrogate ? 0 : length;
}

}  // namespace

std::string shown(std::string_view word, std::size_t most) {
  // Each character as it shows: itself, or its bytes escaped.
  std::vector<std::string> pieces;
  std::size_t total = 0;
  for (std::size_t i = 0; i < word.size();) {
    std::size_t length = printable_length(word.substr(i));
    if (length > 0) {
      pieces.emplace_back(word.substr(i, length));
      i += length;
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      auto b = static_cast<unsigned char>(word[i++]);
      pieces.push_back({'\\', 'x', hex[b >> 4], hex[b & 15]});
    }
    total += pieces.back().size();
  }
  std::string out;
  if (total <= most) {
    for (const std::string& piece : pieces) out += piece;
    return out;
  }
  // The start and the end, about half the room each, never cutting a piece.
  std::size_t room = most > 3 ? most - 3 : 0, front = 0, back = pieces.size(), used = 0;
  while (front < back && used + pieces[front].size() <= (room + 1) / 2) used += pieces[front++].size();
  while (back > front && used + pieces[back - 1].size() <= room) used += pieces[--back].size();
  for (std::size_t i = 0; i < front; ++i) out += pieces[i];
  out += "...";
  for (std::size_t i = back; i < pieces.size(); ++i) out += pieces[i];
  return out;
}

}  // namespace pc
