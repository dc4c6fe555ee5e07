// help.cpp -- the help page and the version line, in our own words rather than the parser's.
//
// The page says what every program on pc::run shares (the options, the window's keys, the key
// script, the exit statuses) around what the program says of itself (its name, version, what it
// is and its arguments). README.md, doc/pelbrix.1 and the bash completion say the same; a test
// holds the four to one list of options.
#include "help.h"

#include <array>

namespace pc {

namespace {

// Builds the text behind --help and --version, and holds the option table that both the page and
// the command line rest on. help_page joins the version line, the usage, one row per table entry
// in table order, and the fixed text on keys and exit statuses. split_command_line looks words up
// here through find_common_option, and a null value tells it that no value follows, so each entry
// must agree with what parse_options registers. near_miss reads the name after the last comma and
// drops its first two characters, so the long name comes last and starts with --.
constexpr std::array<CommonOption, 14> options = {{
    {"--video", "auto|window|terminal|none",
     "the front end: auto (the default) opens a window when\n"
     "there is a display, else draws in the terminal; none\n"
     "runs headless, as fast as the host allows\n"},
    {"--speed", "N|max",
     "the emulated processor N times faster, N from 0.01\n"
     "to 1000 (the 70 Hz retrace keeps its rate); max\n"
     "removes all pacing\n"},
    {"--keys", "SCRIPT", "type the key script SCRIPT (below); @FILE reads it\nfrom FILE\n"},
    {"--record", "FILE.gif", "write the graphics screen as an animated GIF, or as a\n"
                             "video with sound: FILE.mp4 (H.264, AAC) or FILE.webm\n"
                             "(VP9, Opus)\n"},
    {"--wav", "FILE.wav", "write the speaker as a WAV file (16-bit, 48 000 Hz)\n"},
    {"--scale", "N", "a window of N x 320 x 240 (N from 1 to 16)\n"},
    {"--fullscreen", nullptr, "start the window full screen\n"},
    {"--aspect", "4:3|square", "the pixels' shape: 4:3 as a VGA monitor showed them\n(the default), or square\n"},
    {"--mute", nullptr, "no sound from the speaker\n"},
    {"--capture-dir", "DIR", "where the capture keys (and a key script's capture:\n"
                             "items) write their files; the current folder by\n"
                             "default\n"},
    {"--capture-format", "gif|mp4|webm", "a video capture as an animated GIF (the default), or\n"
                                         "as a video with sound\n"},
    {"--color", "auto|truecolor|256", "the terminal's colours: auto (the default) takes\n"
                                      "24-bit colour where COLORTERM, the terminfo entry or\n"
                                      "the terminal itself says it has it, else its 256\n"},
    {"-h,--help", nullptr, "show this page and end\n"},
    {"--version", nullptr, "show the version and end\n"},
}};

// Column, counted from 0, where the descriptions start. The fixed text in common_part is spaced by
// hand to the same column, so a change here has to be carried over there.
constexpr int text_column = 24;

// The option's names and value as the page shows them: "-h, --help", "--scale N".
std::string synopsis(const CommonOption& option) {
  std::string names = option.names, shown;
  // A comma alone separates names in the table, as the parser and the lookup need it; the space is
  // added for the page only, so "-h,--help" shows as "-h, --help".
  for (char c : names) shown += c == ',' ? std::string(", ") : std::string(1, c);
  return option.value ? shown + " " + option.value : shown;
}

// Each line of text indented to the text column; the first after the synopsis if it fits.
std::string option_lines(const CommonOption& option) {
  std::string left = "  " + synopsis(option), out;
  // Parentheses matter here: with braces this would be a string of two characters, not 24 spaces.
  std::string indent(text_column, ' ');
  // A synopsis of up to 22 characters shares its line with the text and keeps at least two spaces
  // before it: "  --scale N" is 11 long and gets 13. "  --video auto|window|terminal|none" is 35
  // long, so its text starts on the next line. The test also keeps the unsigned subtraction from
  // wrapping.
  out = left.size() + 1 < text_column ? left + std::string(text_column - left.size(), ' ') : left + "\n" + indent;
  std::string text = option.text;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without \n ends at the end of the text; left at npos, end + 1 would wrap to 0
    // and the loop would start over.
    if (end == std::string::npos) end = text.size();
    // The first line is already at the column, through the padding or the indent added above.
    if (start > 0) out += indent;
    out += text.substr(start, end - start) + "\n";
    // After a closing \n this equals text.size() and the loop stops, so no blank row follows. An
    // empty text would never enter the loop and would leave its row without a line end.
    start = end + 1;
  }
  return out;
}

// What the page says of the program's own arguments, or of its having none.
std::string arguments_part(const std::string& name, const Program& program, bool takes_arguments) {
  // split_command_line enforces this with the same flag: it refuses other words, and anything
  // after -- too.
  if (!takes_arguments) return name + " takes no arguments of its own: any other argument is a usage error.\n";
  std::string out;
  // Only the first line of args is indented here; further lines must bring their own two spaces.
  // Null and empty both leave the heading out.
  if (program.args && *program.args) out += "Arguments of " + name + ":\n  " + program.args + "\n\n";
  out += "Every argument that is not an option above goes to " + name + ", in order, and so\n"
         "does all that follows --. One that is a letter off an option (--vidoe) or a\n"
         "dash short (-video) is a usage error unless it follows --.\n";
  return out;
}

// Limits, file names and statuses are plain text here, not taken from the code that applies them:
// the speed range is checked in parse_speed, capture names are built in Captures::free_path, and
// parse_options returns statuses 2 and 4. A change there needs one here.
std::string common_part(const std::string& name) {
  return "Keys of the window and the terminal (the program never sees them):\n"
         "  Pause, Ctrl+P         pause, and go on (the terminal: Ctrl+P alone)\n"
         "  Ctrl+F11, Ctrl+F12    half and twice the speed, from 0.01 to 1000\n"
         "  Ctrl+F10              max speed, and back\n"
         "  Ctrl+F7               start or stop a video capture (--capture-format) as\n"
         "                        " + name + "-capture-NNNN.gif in --capture-dir\n"
         "  Ctrl+F8               start or stop a sound capture, " + name + "-capture-NNNN.wav\n"
         "Keys of the window alone:\n"
         "  Alt+Enter             full screen on and off\n"
         "  Ctrl+F5               write the screen as " + name + "-NNNN.png in this folder\n"
         "\n"
         "A key script (--keys) is words separated by white space, carried out in order\n"
         "on the emulated clock from the start of the program:\n"
         "  250ms 2s 1.5s         wait that long\n"
         "  a + 4                 type that character (any that is not white space)\n"
         "  <esc> <enter> <space> <tab> <backspace> <up> <down> <left> <right>\n"
         "  <home> <end> <pgup> <pgdn> <ins> <del> <f1> ... <f12>\n"
         "                        type that key (extended keys as 0, then the scan code)\n"
         "  shot:PATH             write the screen as a 320 x 200 indexed PNG\n"
         "  mouse:X,Y             move the mouse over screen pixel X,Y (0-319, 0-199)\n"
         "  press:B release:B click:B\n"
         "                        press, release, or click (50 ms) mouse button B:\n"
         "                        left, right or middle\n"
         "  capture:video capture:sound\n"
         "                        start or stop a capture, as Ctrl+F7 and Ctrl+F8 do\n"
         "Keys with no wait between them are typed at the same moment, in order.\n"
         "\n"
         "Examples:\n"
         "  " + name + "\n"
         "      runs in a window, or in the terminal where there is no display\n"
         "  " + name + " --video none --keys \"2s a 3s <esc>\" --record run.gif --wav run.wav\n"
         "      runs headless on the emulated clock, recording the screen and the speaker\n"
         "\n"
         "Exit status:\n"
         "  0      the program ended normally\n"
         "  1      the program's own error\n"
         "  2      a usage error: an option, a value, the key script, an output path\n"
         "  3      a headless run's key script is used up and the program goes on\n"
         "  4      a recording or standard output could not be written to the end\n"
         "  129    the window's display went away\n"
         "  128+N  ended by signal N: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP\n";
}

}  // namespace

// The span views the static table, so it and the entries stay valid for the whole run.
std::span<const CommonOption> common_options() { return options; }

// Compares whole names between commas, so "-h" and "--help" both find their entry while "--he"
// finds none. The caller cuts off any "=value" first, since "--keys=1s" would match nothing.
const CommonOption* find_common_option(std::string_view name) {
  for (const CommonOption& option : options) {
    std::string_view names = option.names;
    for (std::size_t start = 0; start <= names.size();) {
      std::size_t end = names.find(',', start);
      // Clamping makes the last name end the loop: for "-h,--help" end is 9 and start becomes 10,
      // past the size. With npos, start would wrap to 0 and a failed search would never finish.
      if (end == std::string_view::npos) end = names.size();
      if (names.substr(start, end - start) == name) return &option;
      start = end + 1;
    }
  }
  return nullptr;
}

std::string version_line(const std::string& name, const Program& program) {
  std::string line = name;
  if (program.version && *program.version) line += std::string(" ") + program.version;
  // A program "demo" of version 2.0 gets the library's version in brackets after "demo 2.0"; the
  // line is left alone only when it already reads exactly as the library's name and version.
  // PELBRIX_VERSION must be a string literal, as it is joined to its neighbours at compile time.
  if (line != "pelbrix " PELBRIX_VERSION) line += " (pelbrix " PELBRIX_VERSION ")";
  return line + "\n";
}

std::string help_page(const std::string& name, const Program& program, bool takes_arguments) {
  std::string page = version_line(name, program) + "\n";
  page += "Usage: " + name + " [OPTION]..." + (takes_arguments ? " [--] [ARGUMENT]...\n" : "\n");
  if (program.about && *program.about) {
    page += std::string("\n") + program.about;
    // The about text may end with a newline or not; either way the options heading comes after
    // exactly one added blank line.
    if (page.back() != '\n') page += '\n';
  }
  page += "\nOptions, common to every program built on pelbrix:\n";
  for (const CommonOption& option : options) page += option_lines(option);
  // Holds because parse_options sets the TakeLast policy before it adds the options.
  page += "\nAn option given twice counts as given the last time.\n";
  page += "\n" + arguments_part(name, program, takes_arguments) + "\n" + common_part(name);
  return page;
}

}  // namespace pc
