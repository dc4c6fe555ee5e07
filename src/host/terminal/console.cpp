// console.cpp -- the text console on the real terminal: screen clears in the current text colours.
#include "console.h"

#include <string>

namespace host {

namespace {

// The ANSI colour number of each of the eight PC text colours (black, blue, green, cyan, red,
// magenta, brown, light grey); the PC lists blue first, ANSI red.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR for a text attribute: bits 0-3 the foreground (8-15 the bright ones), 4-6 the background,
// 7 blinking.
std::string colours(Byte attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (attribute & 0x80) sgr += "5;";
  sgr += std::to_string(foreground < 8 ? 30 + ansi_colour[foreground] : 90 + ansi_colour[foreground - 8]);
  sgr += ';';
  sgr += std::to_string(40 + ansi_colour[background]);
  sgr += 'm';
  return sgr;
}

class Console : public pc::FrontEnd {
 public:
  explicit Console(std::FILE* terminal) : terminal_(terminal) {}

  void clear_screen(const pc::View& view) override {
    if (view.mode() != pc::mode_text) return;
    std::string out = colours(view.text_attribute()) + "\x1b[2J\x1b[H";
    std::fwrite(out.data(), 1, out.size(), terminal_);
    std::fflush(terminal_);
    coloured_ = true;
  }

  void finish(const pc::View&, int) override {
    if (!coloured_) return;
    std::fputs("\x1b[0m", terminal_);
    std::fflush(terminal_);
  }

 private:
  std::FILE* terminal_;
  bool coloured_ = false;
};

}  // namespace

std::unique_ptr<pc::FrontEnd> make_console(std::FILE* terminal) { return std::make_unique<Console>(terminal); }

}  // namespace host
