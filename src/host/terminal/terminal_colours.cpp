// terminal_colours.cpp -- 24-bit colour or the 256: by hand, COLORTERM, terminfo, or the terminal's answer.
#include "terminal_colours.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "breaks.h"
#include "shown.h"

namespace host::term {

std::string terminfo_truecolour(const std::string& type);  // terminfo.cpp

namespace {

// Terminals that take 24-bit colour, by the first word of their answer to XTVERSION.
constexpr std::string_view truecolour_terminals[] = {"tmux", "kitty", "WezTerm", "foot"};

const std::string no_answer =
    "as it does not announce 24-bit colour (COLORTERM=truecolor, Tc or RGB in its terminfo entry, an answer to a "
    "query); --color truecolor asks for it";

// The text of the device control string that starts with `head` in the replies, to its end; nothing
// if there is none, or it is not whole yet.
std::optional<std::string_view> string_reply(std::string_view replies, std::string_view head) {
  std::size_t at = replies.find(head);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + head.size(), end = replies.find_first_of("\x1b\x07", start);
  if (end == std::string_view::npos) return std::nullopt;
  return replies.substr(start, end - start);
}

// Whether the replies hold the whole answer to the device attributes query: ESC [ ? ... c.
bool attributes_reply(std::string_view replies) {
  std::size_t at = replies.find("\x1b[?");
  return at != std::string_view::npos && replies.find('c', at) != std::string_view::npos;
}

}  // namespace

// XTGETTCAP for Tc and for RGB (terminals that know it answer), XTVERSION (tmux 3.3 answers
// that, not XTGETTCAP), then the primary device attributes.
const std::string_view colour_queries = "\x1bP+q5463\x1b\\\x1bP+q524742\x1b\\\x1b[>0q\x1b[c";

std::optional<ColourDecision> decide_without_asking(ColourChoice choice) {
  if (choice == ColourChoice::TrueColour) return ColourDecision{Colours::TrueColour, "as --color truecolor asks"};
  if (choice == ColourChoice::Cube256) return ColourDecision{Colours::Cube256, "as --color 256 asks"};
  const char* colour = std::getenv("COLORTERM");
  if (colour && (std::strcmp(colour, "truecolor") == 0 || std::strcmp(colour, "24bit") == 0))
    return ColourDecision{Colours::TrueColour, std::string("as COLORTERM=") + colour + " announces"};
  const char* type = std::getenv("TERM");
  std::string capability = terminfo_truecolour(type ? type : "");
  if (!capability.empty())
    return ColourDecision{Colours::TrueColour, "as the terminfo entry of TERM=" + pc::shown(type) + " has " + capability};
  // The Linux console knows no device control strings: it would show the queries as text.
  if (type && std::strcmp(type, "linux") == 0) return ColourDecision{Colours::Cube256, no_answer};
  return std::nullopt;
}

std::optional<ColourDecision> decide_from_replies(std::string_view replies, bool done) {
  for (auto [hex, name] : {std::pair{"5463", "Tc"}, std::pair{"524742", "RGB"}}) {
    auto has = string_reply(replies, "\x1bP1+r");
    if (has && has->starts_with(hex))
      return ColourDecision{Colours::TrueColour, std::string("as the terminal answered that it has ") + name};
  }
  if (auto version = string_reply(replies, "\x1bP>|")) {
    for (std::string_view terminal : truecolour_terminals) {
      if (version->starts_with(terminal))
        return ColourDecision{Colours::TrueColour, "as the terminal answered that it is " + pc::shown(std::string(*version))};
    }
  }
  if (done || attributes_reply(replies)) return ColourDecision{Colours::Cube256, no_answer};
  return std::nullopt;
}

ColourDecision ask_terminal(int in, int out, pc::Nanos patience, std::string& read_so_far) {
  std::size_t written = 0;
  while (written < colour_queries.size()) {
    ssize_t n = write(out, colour_queries.data() + written, colour_queries.size() - written);
    if (n <= 0) return {Colours::Cube256, no_answer};
    written += static_cast<std::size_t>(n);
  }
  pc::Nanos end = pc::host_now() + patience;
  for (pc::Nanos left = patience; left > 0; left = end - pc::host_now()) {
    if (auto decided = decide_from_replies(read_so_far, false)) return *decided;
    pollfd wait{in, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>((left + pc::ns_per_ms - 1) / pc::ns_per_ms)) <= 0) continue;
    char bytes[512];
    ssize_t n = read(in, bytes, sizeof bytes);
    if (n > 0) read_so_far.append(bytes, static_cast<std::size_t>(n));
  }
  return *decide_from_replies(read_so_far, true);
}

ColourDecision choose_colours(ColourChoice choice, int in, int out, std::string& read) {
  if (auto decided = decide_without_asking(choice)) return *decided;
  if (in < 0) return *decide_from_replies("", true);
  return ask_terminal(in, out, query_patience, read);
}

}  // namespace host::term
