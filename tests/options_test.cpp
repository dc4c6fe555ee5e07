// options_test.cpp -- the command line of a program of one's own, parsed in process: which words
// are the common options and which the program's, the name it goes by, and its usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"

namespace {

struct Outcome {
  pc::Parsed parsed;
  std::string out, err;
};

// Parses `words` (argv[0] first) for a program whose entry takes arguments or not.
Outcome Parse(std::vector<std::string> words, bool takes_arguments, const pc::Program& program = {"own"}) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome outcome{pc::parse_options(static_cast<int>(words.size()), argv.data(), program, takes_arguments), "", ""};
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  return outcome;
}

using Words = std::vector<std::string>;

TEST(OwnArguments, GoToAProgramThatTakesThemInOrderAroundTheCommonOptions) {
  struct Case {
    Words words;
    Words own;
  } cases[] = {
      {{"own", "a.txt", "--video", "none", "b"}, {"a.txt", "b"}},
      // Its own options, a lone dash, and a common option's value that looks like an option.
      {{"own", "-x", "--frob=1", "-", "--keys", "-", "--record=-y.gif"}, {"-x", "--frob=1", "-"}},
      // After --, everything is the program's, common options and a second -- too.
      {{"own", "a", "--", "--video", "x", "--help", "--"}, {"a", "--video", "x", "--help", "--"}},
      {{"own", "--"}, {}},
      {{"own", ""}, {""}},
  };
  for (const Case& c : cases) {
    Outcome o = Parse(c.words, true);
    EXPECT_FALSE(o.parsed.status) << c.words[1] << ": " << o.err;
    EXPECT_EQ(o.parsed.plan.args, c.own) << c.words[1];
  }
  Outcome o = Parse({"own", "a", "--video", "window", "--video=none", "--", "--video", "window"}, true);
  EXPECT_EQ(o.parsed.plan.video, pc::Video::None) << "the last counts, and the --video after -- is the program's";
}

// Every usage error is two lines, each starting with the program's name: the message, which names
// the offending word, and where to look.
void ExpectUsageError(const Outcome& o, const std::string& name, const std::string& named) {
  EXPECT_EQ(o.parsed.status, 2) << named;
  EXPECT_EQ(o.out, "") << named;
  std::istringstream lines(o.err);
  std::string message, hint, more;
  std::getline(lines, message);
  std::getline(lines, hint);
  EXPECT_TRUE(message.starts_with(name + ": ")) << o.err;
  EXPECT_NE(message.find(named), std::string::npos) << o.err;
  EXPECT_EQ(hint, name + ": '" + name + " --help' lists the options and the key script") << o.err;
  EXPECT_FALSE(std::getline(lines, more)) << o.err;
}

TEST(OwnArguments, AProgramWithoutThemRefusesEveryOtherWord) {
  struct Case {
    Words words;
    std::string named;
  } cases[] = {
      {{"pelbrix", "extra"}, "'extra'"},
      {{"pelbrix", "--", "x"}, "'x' after --"},
      {{"pelbrix", "--bogus=1"}, "unknown option '--bogus'"},
      {{"pelbrix", "-x"}, "'-x'"},
  };
  for (const Case& c : cases) ExpectUsageError(Parse(c.words, false, {}), "pelbrix", c.named);
  EXPECT_FALSE(Parse({"pelbrix", "--"}, false, {}).parsed.status) << "a -- with nothing after it is harmless";
}

// Errors of the common options, found by the split, by the option parser or by our own checks,
// for programs with and without arguments alike.
TEST(OwnArguments, UsageErrorsOfTheCommonOptionsHaveOnePrefix) {
  struct Case {
    Words words;
    std::string named;
  } cases[] = {
      {{"--vidoe", "none"}, "did you mean --video?"},  // a letter swapped
      {{"-video", "none"}, "did you mean --video?"},   // a dash short
      {{"--Mute"}, "did you mean --mute?"},
      {{"--recrd", "x.gif"}, "did you mean --record?"},  // a letter missing
      {{"--keys"}, "--keys needs a value: --keys SCRIPT"},
      {{"--video", "sideways"}, "'sideways' is not one of auto, window, terminal, none"},
      {{"--scale", "0"}, "--scale: '0' is too small (a whole number from 1 to 16)"},
      {{"--scale="}, "--scale: ''"},
      {{"--aspect", "16:9"}, "'16:9'"},
      {{"--speed", "fast"}, "'fast'"},
      {{"--keys", "2s <nokey>"}, "<nokey>"},
      {{"--wav", "/"}, "'/'"},
  };
  for (bool takes_arguments : {false, true}) {
    for (const Case& c : cases) {
      Words words{"/some/folder/own"};
      words.insert(words.end(), c.words.begin(), c.words.end());
      ExpectUsageError(Parse(words, takes_arguments, {}), "own", c.named);
    }
  }
  // For a program with arguments the message also says how to pass such a word on.
  EXPECT_NE(Parse({"own", "--vidoe"}, true).err.find("If it is one of own's own arguments, write it after --."),
            std::string::npos);
}

TEST(OwnName, IsItsOwnWordElseTheBaseNameOfArgv0) {
  EXPECT_EQ(Parse({"/usr/bin/sunrise"}, false, {}).parsed.plan.program, "sunrise");
  EXPECT_EQ(Parse({"/usr/bin/sunrise"}, false, {"plasma", "1.2"}).parsed.plan.program, "plasma");
  EXPECT_EQ(Parse({"/usr/bin/sunrise"}, false, {"", "1.2"}).parsed.plan.program, "sunrise");
  EXPECT_EQ(Parse({}, false, {}).parsed.plan.program, "pelbrix");  // no argv[0] at all
}

TEST(OwnName, VersionAndHelpSayWhatTheProgramSaysOfItself) {
  Outcome version = Parse({"x", "--version"}, false, {"plasma", "1.2"});
  EXPECT_EQ(version.parsed.status, 0);
  EXPECT_EQ(version.out, "plasma 1.2 (pelbrix " PELBRIX_VERSION ")\n");
  EXPECT_EQ(Parse({"x", "--version"}, false, {"plasma"}).out, "plasma (pelbrix " PELBRIX_VERSION ")\n");

  Outcome help = Parse({"x", "-h"}, true, {"plasma", "1.2", "FILE  the picture to show", "Plasma, in colour.\n"});
  EXPECT_EQ(help.parsed.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("plasma 1.2 (pelbrix " PELBRIX_VERSION ")\n\nUsage: plasma [OPTION]... [--] [ARGUMENT]...\n\n"
                                   "Plasma, in colour.\n")) << help.out;
  for (const char* part : {"Arguments of plasma:\n  FILE  the picture to show\n", "goes to plasma, in order",
                           "plasma-NNNN.png", "plasma --video none"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  // A program without arguments says so, and shows no argument line.
  Outcome none = Parse({"x", "--help"}, false, {"plasma", nullptr, "FILE  never shown"});
  EXPECT_NE(none.out.find("Usage: plasma [OPTION]...\n"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("plasma takes no arguments of its own"), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("never shown"), std::string::npos) << none.out;
}

}  // namespace
