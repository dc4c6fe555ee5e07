// docs_test.cpp -- the four places that describe the command line say the same: the README,
// `pelbrix --help`, the manual page and the bash completion (which must also complete in bash).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "process.h"

namespace {

using Names = std::set<std::string>;
using Values = std::map<std::string, std::string>;  // option -> its value as shown ("N|max")

const std::string source = PELBRIX_SOURCE_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines from the one that starts with `first` up to, not including, the next that starts
// with `next` (an empty line if `next` is empty, or the end).
std::vector<std::string> Section(const std::string& text, const std::string& first, const std::string& next) {
  std::vector<std::string> lines = Lines(text), section;
  auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(first); });
  EXPECT_NE(at, lines.end()) << first;
  for (auto i = at == lines.end() ? at : at + 1; i != lines.end() && !(next.empty() ? i->empty() : i->starts_with(next)); ++i) section.push_back(*i);
  return section;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

Names Words(const std::string& text) {
  Names words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

bool Lower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// "--name VALUE" pieces of a text: each option with the value written after it, or "".
void AddOptions(const std::string& text, Values& values) {
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    if (at + 2 >= text.size() || !Lower(text[at + 2]) || (at > 0 && text[at - 1] == '-')) continue;
    std::size_t end = at + 2;
    while (end < text.size() && (Lower(text[end]) || text[end] == '-')) ++end;
    std::string value;
    if (end < text.size() && text[end] == ' ') {
      std::size_t stop = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:.|", end + 1);
      value = text.substr(end + 1, (stop == std::string::npos ? text.size() : stop) - end - 1);
    }
    values[text.substr(at, end - at)] = value;
  }
}

Names Keys(const Values& values) {
  Names names;
  for (const auto& [name, value] : values) names.insert(name);
  return names;
}

Names OptionNames(const std::string& text) {
  Values values;
  AddOptions(text, values);
  return Keys(values);
}

// The named keys of a text: <esc>, <f12>, ...
Names KeyNames(const std::vector<std::string>& lines) {
  Names names;
  for (const std::string& line : lines) {
    for (std::size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
      std::size_t end = at + 1;
      while (end < line.size() && Lower(line[end])) ++end;
      if (end > at + 1 && end < line.size() && line[end] == '>') names.insert(line.substr(at, end - at + 1));
    }
  }
  return names;
}

Values ReadmeOptions() {
  Values values;
  for (const std::string& line : Section(testproc::read_file(source + "/README.md"), "## Options", "## ")) {
    if (!line.starts_with("| `")) continue;
    std::string cell = ReplaceAll(line.substr(2, line.find(" | ", 2) - 2), "\\|", "|");
    std::istringstream pieces(cell);  // `--scale N`, `--fullscreen`: the even pieces between backticks
    std::string piece;
    for (int i = 0; std::getline(pieces, piece, '`'); ++i) {
      if (i % 2) AddOptions(piece, values);
    }
  }
  return values;
}

std::string Help() { return testproc::run({PELBRIX_BINARY, "--help"}).out; }

Values HelpOptions() {
  Values values;
  for (const std::string& line : Section(Help(), "Options, common", "")) {
    if (line.starts_with("  -")) AddOptions(line.substr(0, line.find("   ", 2)), values);
  }
  return values;
}

const std::string manual_page = source + "/share/man/man1/pelbrix.1";

// The manual page as plain text (no hyphenation), by groff (scripts/deps.sh test installs it).
std::string Manual() {
  EXPECT_TRUE(testproc::exists("/usr/bin/groff")) << "groff is not installed (scripts/deps.sh test installs it)";
  return testproc::run({"/usr/bin/groff", "-man", "-rHY=0", "-Tascii", "-P-cbou", manual_page}).out;
}

// The text of a font macro line as printed: .BR and .BI join their arguments, .B and .I space them.
std::string RoffText(const std::string& line) {
  std::string macro = line.substr(0, line.find(' ')), text;
  bool joined = macro.size() == 3;
  for (std::size_t at = macro.size(); at < line.size();) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    bool quoted = line[at] == '"';
    std::size_t end = quoted ? line.find('"', at + 1) : line.find_first_of(" \"", at);
    if (end == std::string::npos) end = line.size();
    if (!joined && !text.empty()) text += " ";
    text += line.substr(at + quoted, end - at - quoted);
    at = end + quoted;
  }
  text = ReplaceAll(text, "\\-", "-");
  for (const char* font : {"\\fB", "\\fI", "\\fP", "\\fR"}) text = ReplaceAll(text, font, "");
  return text;
}

// The options of the page's OPTIONS section: the tag line after each .TP.
Values ManualOptions() {
  Values values;
  std::vector<std::string> lines = Section(testproc::read_file(manual_page), ".SH OPTIONS", ".SS");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP") AddOptions(RoffText(lines[i + 1]), values);
  }
  return values;
}

const std::string completion_file = source + "/share/bash-completion/completions/pelbrix";

// The words the completion offers for an option's value, from its case in the file.
Names CompletionWords(const std::string& option) {
  std::string text = testproc::read_file(completion_file), list = "compgen -W '";
  std::size_t at = text.find("    " + option + ")\n");
  std::size_t start = at == std::string::npos ? at : text.find(list, at);
  if (start == std::string::npos || start > text.find(";;", at)) return {};
  start += list.size();
  return Words(text.substr(start, text.find('\'', start) - start));
}

TEST(Documents, OptionsAndTheirValuesAreTheSameInReadmeHelpManualAndCompletion) {
  Values readme = ReadmeOptions(), help = HelpOptions();
  ASSERT_GE(readme.size(), 10u);
  EXPECT_EQ(Keys(help), Keys(readme));
  EXPECT_EQ(help, readme) << "the values' names differ";
  EXPECT_EQ(ManualOptions(), readme);
  EXPECT_EQ(OptionNames(testproc::read_file(completion_file)), Keys(readme));
  // A choice of words is offered by the completion as the options show it.
  for (const auto& [option, value] : readme) {
    if (value.find('|') == std::string::npos) continue;
    Names offered = CompletionWords(option);
    std::istringstream words(value);
    for (std::string word; std::getline(words, word, '|');) {
      bool placeholder = word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;  // N, FILE
      if (!placeholder) {
        EXPECT_TRUE(offered.count(word)) << option << " " << word;
      }
    }
  }
  EXPECT_NE(Help().find("  -h, --help"), std::string::npos);
}

TEST(Documents, KeyScriptNamesAndExitStatusesAreTheSameInReadmeHelpAndManual) {
  std::string readme = testproc::read_file(source + "/README.md"), help = Help(), manual = Manual();
  Names named = KeyNames(Section(readme, "## Key scripts", "## "));
  ASSERT_TRUE(named.count("<esc>") && named.count("<f12>"));
  EXPECT_EQ(KeyNames(Section(help, "A key script", "Examples")), named);
  EXPECT_EQ(KeyNames(Section(manual, "KEY SCRIPTS", "EXIT STATUS")), named);
  for (const char* item : {"shot:PATH", "250ms", "mouse:X,Y", "click:"}) {
    EXPECT_NE(help.find(item), std::string::npos) << item;
    EXPECT_NE(manual.find(item), std::string::npos) << item;
  }

  // The statuses, each the first word of its line after `lead`, written "128 + n", "128+N" or
  // "128+n" by the three.
  auto statuses = [](const std::vector<std::string>& lines, const std::string& lead, const std::string& stop) {
    Names found;
    for (const std::string& line : lines) {
      if (!line.starts_with(lead) || line.size() <= lead.size() || line[lead.size()] < '0' || line[lead.size()] > '9') continue;
      std::size_t end = line.find(stop, lead.size());
      found.insert(ReplaceAll(line.substr(lead.size(), end - lead.size()), " ", ""));
    }
    return found;
  };
  Names table = statuses(Section(readme, "## Exit statuses", "## "), "| ", " |");
  EXPECT_EQ(table, (Names{"0", "1", "2", "3", "4", "129", "128+n"}));
  Names shown = statuses(Section(help, "Exit status", "Exit"), "  ", "  ");
  EXPECT_EQ(shown, (Names{"0", "1", "2", "3", "4", "129", "128+N"}));
  EXPECT_EQ(statuses(Section(manual, "EXIT STATUS", "EXAMPLES"), "       ", " "), table);
}

TEST(Documents, TheManualPageRendersWithoutWarningsAndNamesTheVersion) {
  auto r = testproc::run({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", manual_page});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string version = testproc::run({PELBRIX_BINARY, "--version"}).out;
  EXPECT_NE(testproc::read_file(manual_page).find("\"" + version.substr(0, version.size() - 1) + "\""),
            std::string::npos) << "the .TH line names " << version;
}

// The README's program is the template's, file for file, so that what it shows builds as shown.
TEST(Documents, TheReadmesProgramIsTheTemplate) {
  std::vector<std::string> lines = Section(testproc::read_file(source + "/README.md"), "## Write your own", "## ");
  std::map<std::string, std::string> blocks;  // fence language -> text, its indentation removed
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t fence = lines[i].find("```");
    if (fence == std::string::npos || lines[i].size() == fence + 3) continue;
    std::string& text = blocks[lines[i].substr(fence + 3)];
    for (++i; i < lines.size() && lines[i].find("```") == std::string::npos; ++i)
      text += (lines[i].size() > fence ? lines[i].substr(fence) : "") + "\n";
  }
  for (auto [language, file] : {std::pair{"cpp", "sunrise.cpp"}, {"cmake", "CMakeLists.txt"}, {"make", "Makefile"}})
    EXPECT_EQ(blocks[language], testproc::read_file(source + "/template/" + file)) << file;
}

// Completes the words of a command line (the last one the word being typed) in bash, with
// bash-completion loaded as an interactive shell has it; returns the offers, one a line.
std::string Complete(const std::vector<std::string>& words, const std::string& folder) {
  std::string script = "source /usr/share/bash-completion/bash_completion; source '" + completion_file + "'; cd '" +
                       folder + "'; COMP_WORDS=(";
  std::string line;
  for (const std::string& word : words) {
    script += "'" + word + "' ";
    line += (line.empty() || word == ":" || line.back() == ':' ? "" : " ") + word;
  }
  script += "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; COMP_LINE='" + line + "'; COMP_POINT=" +
            std::to_string(line.size()) + "; _pelbrix pelbrix; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  return testproc::run({"/bin/bash", "-c", script}).out;
}

TEST(Documents, TheCompletionCompletesOptionsValuesAndFiles) {
  if (!testproc::exists("/usr/share/bash-completion/bash_completion"))
    GTEST_SKIP() << "bash-completion is not installed (scripts/deps.sh test installs it)";
  testproc::TempDir dir;
  testproc::run({"/bin/sh", "-c", "touch '" + dir / "run.keys" + "' '" + dir / "out.gif" + "' && mkdir '" + dir / "caps" + "'"});
  struct Case {
    std::vector<std::string> words;
    std::string offers;
  } cases[] = {
      {{"pelbrix", "--vi"}, "--video\n"},
      {{"pelbrix", "--video", ""}, "auto\nnone\nterminal\nwindow\n"},
      {{"pelbrix", "--video", "t"}, "terminal\n"},
      {{"pelbrix", "--aspect", ""}, "4:3\nsquare\n"},
      {{"pelbrix", "--aspect", "4", ":"}, "3\n"},  // bash splits the word at the colon
      {{"pelbrix", "--speed", "m"}, "max\n"},
      {{"pelbrix", "--keys", "@r"}, "@run.keys\n"},
      {{"pelbrix", "--keys", "2s"}, "\n"},  // a script is typed, not completed
      {{"pelbrix", "--record", "o"}, "out.gif\n"},
      {{"pelbrix", "--capture-dir", ""}, "caps\n"},  // folders only
      {{"pelbrix", "--capture-format", "w"}, "webm\n"},
      {{"pelbrix", "--color", ""}, "256\nauto\ntruecolor\n"},
      {{"pelbrix", "--", "--v"}, "\n"},  // the program's own arguments: file names only
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.words, dir.path()), c.offers) << c.words.back();
}

}  // namespace
