// command_line.cpp -- which words of the command line are the common options and which are the
// program's own, and the usage errors that this alone decides.
#include "command_line.h"

#include <algorithm>
#include <cctype>

#include "help.h"

namespace pc {

namespace {

// Letters one must change, add, drop or swap with a neighbour to turn a into b, counted up to 2.
int distance(const std::string& a, const std::string& b) {
  std::size_t n = a.size(), m = b.size();
  if (std::max(n, m) - std::min(n, m) > 1) return 2;
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      int change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return std::min(d[n][m], 2);
}

bool looks_like_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The name part of an option word: "--keys=1s a" gives "--keys".
std::string option_name(const std::string& word) { return word.substr(0, word.find('=')); }

// The message for an option that is not ours; `own` says how to pass it on if the program takes
// arguments of its own.
std::string unknown(const std::string& word, const std::string& own = "") {
  std::string close = near_miss(word);
  std::string message = "unknown option '" + option_name(word) + "'";
  if (close.empty()) return message;
  return message + " (did you mean " + close + "?" + own + ")";
}

}  // namespace

std::string near_miss(const std::string& word) {
  if (!looks_like_option(word)) return "";
  std::string name = option_name(word);
  std::size_t dashes = name.find_first_not_of('-');
  if (dashes == std::string::npos) return "";
  std::string letters = name.substr(dashes);
  std::transform(letters.begin(), letters.end(), letters.begin(), [](unsigned char c) { return std::tolower(c); });
  if (letters.size() < 3) return "";
  for (const CommonOption& option : common_options()) {
    std::string names = option.names;
    std::string long_name = names.substr(names.rfind(',') == std::string::npos ? 0 : names.rfind(',') + 1);
    if (long_name == name) return "";  // the option itself
    if (distance(letters, long_name.substr(2)) <= 1) return long_name;
  }
  return "";
}

std::optional<std::string> split_command_line(int argc, char** argv, const std::string& name, bool takes_arguments,
                                              SplitLine& split) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i] ? argv[i] : "";
    if (word == "--") {
      if (!takes_arguments && i + 1 < argc)
        return "unexpected argument '" + std::string(argv[i + 1]) + "' after --: " + name + " takes no arguments";
      split.own.insert(split.own.end(), argv + i + 1, argv + argc);
      return std::nullopt;
    }
    const CommonOption* option = looks_like_option(word) ? find_common_option(option_name(word)) : nullptr;
    if (option) {
      std::string option_word = option_name(word);
      if (!option->value) {
        split.common.push_back(word);
        continue;
      }
      split.common.push_back(option_word);
      if (word.size() > option_word.size()) {
        split.common.push_back(word.substr(option_word.size() + 1));
        continue;
      }
      if (i + 1 == argc) return option_word + " needs a value: " + option_word + " " + option->value;
      split.common.push_back(argv[++i]);
      continue;
    }
    if (looks_like_option(word) && !takes_arguments) return unknown(word);
    if (looks_like_option(word) && !near_miss(word).empty())
      return unknown(word, " If it is one of " + name + "'s own arguments, write it after --.");
    if (!takes_arguments) return "unexpected argument '" + word + "': " + name + " takes no arguments";
    split.own.push_back(word);
  }
  return std::nullopt;
}

}  // namespace pc
