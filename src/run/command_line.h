// command_line.h -- the command line split into the common options and the program's own
// arguments, before the option parser sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pc {

struct SplitLine {
  std::vector<std::string> common;  // the common options, each followed by its value if it takes one
  std::vector<std::string> own;     // the program's own arguments, in order
};

// Splits argv[1] .. argv[argc - 1]. A common option (help.h) keeps its value with it as the
// word after it ("--keys=1s" becomes "--keys", "1s"). Everything after the first "--" is the
// program's; so is every other word if takes_arguments, except a near miss of a common option
// (one letter off, or a dash short). Returns what is wrong (without the program's name), or
// nothing: an unknown option or another word when the program takes no arguments, a near miss,
// or a common option without its value.
std::optional<std::string> split_command_line(int argc, char** argv, const std::string& name, bool takes_arguments,
                                              SplitLine& split);

// The common option that `word` comes close to (one letter off, or a dash short), or "".
std::string near_miss(const std::string& word);

}  // namespace pc
