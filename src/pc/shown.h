// shown.h -- a word the user gave, as a message shows it: escaped where not printable, shortened.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// The word with every byte that a terminal would not print as text (control characters, bytes
// that are not UTF-8) written as \xHH, and cut in the middle ("begin...end") if longer than
// `most` bytes, so that a message shows what the user gave without acting on the terminal.
std::string shown(std::string_view word, std::size_t most = 80);
// A path as a message shows it: escaped the same way, shortened only past any sensible length.
inline std::string shown_path(std::string_view path) { return shown(path, 1024); }

}  // namespace pc
