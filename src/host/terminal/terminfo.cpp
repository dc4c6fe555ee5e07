// terminfo.cpp -- asks the terminfo database (ncurses' libtinfo) whether a terminal type has
// 24-bit colour. Alone in its file, with no header of ours: <term.h> defines a macro for every
// capability's name.
#include <string>

#include <unistd.h>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace host::term {

// Declared in terminal_colours.cpp, which cannot include <term.h>.
std::string terminfo_truecolour(const std::string& type);

// "RGB" or "Tc" if the entry of that terminal type has the capability (RGB as a flag, a number
// of bits or a string, as terminfo allows), "" if it has neither or there is no entry.
std::string terminfo_truecolour(const std::string& type) {
  int error = 0;
  if (type.empty() || setupterm(type.c_str(), STDOUT_FILENO, &error) != OK) return "";
  char rgb[] = "RGB", tc[] = "Tc";
  const char* string = tigetstr(rgb);
  bool has_rgb = tigetflag(rgb) > 0 || tigetnum(rgb) > 0 || (string && string != reinterpret_cast<char*>(-1));
  bool has_tc = tigetflag(tc) > 0;
  del_curterm(cur_term);
  return has_rgb ? "RGB" : has_tc ? "Tc" : "";
}

}  // namespace host::term
