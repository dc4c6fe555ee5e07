// help.h -- the runner's own words: the table of common options, the help page, the version line.
#pragma once

#include <span>
#include <string>

#include "pc.h"

namespace pc {

// An option every program on pc::run takes.
struct CommonOption {
  const char* names;  // as the parser takes them: "--video", "-h,--help"
  const char* value;  // the value's name on the help page ("N", "FILE.gif"), or null for a flag
  const char* text;   // what it does, for the help page: lines ending in \n, each under 55 columns
};
std::span<const CommonOption> common_options();
// The common option named `name` ("--keys", "-h"), or null.
const CommonOption* find_common_option(std::string_view name);

// What --help shows and what --version prints, for the program called `name` that says
// `program` of itself; takes_arguments is whether its entry takes arguments.
std::string help_page(const std::string& name, const Program& program, bool takes_arguments);
std::string version_line(const std::string& name, const Program& program);

}  // namespace pc
