// terminal_colours.h -- whether the terminal takes 24-bit colour: by hand, from COLORTERM, from
// its terminfo entry (Tc or RGB), or asked of the terminal itself; and why, to say at the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devices.h"
#include "terminal.h"
#include "terminal_render.h"

namespace host::term {

struct ColourDecision {
  Colours colours;
  std::string why;  // "as COLORTERM=truecolor announces", ...
};

// What --color, COLORTERM and the terminfo entry of TERM say; nothing if none of them says
// 24-bit colour and the terminal is to be asked.
std::optional<ColourDecision> decide_without_asking(ColourChoice choice);

// The queries that ask a terminal for 24-bit colour, then one that every terminal answers (its
// primary device attributes), whose answer ends the wait.
extern const std::string_view colour_queries;
// What the replies read so far say: 24-bit colour (and why), the 256 colours once the last reply
// came (or the wait is over: `done`), or nothing while replies may still come.
std::optional<ColourDecision> decide_from_replies(std::string_view replies, bool done);

// Asks the terminal (in raw mode) on `in` and `out`, waiting at most `patience` of wall time for
// its replies. What was read is left in `read` for the key decoder, which drops the replies and
// keeps the keys typed meanwhile.
ColourDecision ask_terminal(int in, int out, pc::Nanos patience, std::string& read);

// How long the terminal may take to answer.
constexpr pc::Nanos query_patience = 100 * pc::ns_per_ms;

// By --color, COLORTERM, the terminfo entry, or else the answer of the terminal on `in` (-1 if
// keys are not read from it, and it cannot be asked) and `out`, as ask_terminal.
ColourDecision choose_colours(ColourChoice choice, int in, int out, std::string& read);

}  // namespace host::term
