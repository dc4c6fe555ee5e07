// program_test.cpp -- a program of one's own as a real process: it receives its own arguments,
// and its name is in --version, --help and every message of the run.
#include <gtest/gtest.h>

#include "process.h"

namespace {

testproc::Result Own(std::vector<std::string> args) {
  static const std::string binary = OWN_PROGRAM;
  args.insert(args.begin(), binary);
  return testproc::run(args);
}

TEST(OwnProgram, ReceivesItsArgumentsNameFirstAmongTheCommonOptions) {
  auto r = Own({"first", "--video", "none", "--keys", "1s a", "-n", "--", "--keys", "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[own]\n[first]\n[-n]\n[--keys]\n[x]\n[null]\n");
  EXPECT_EQ(r.err, "");
  auto bare = Own({"--video", "none", "--keys", "1s a"});
  EXPECT_EQ(bare.out, "[own]\n[null]\n");
}

TEST(OwnProgram, GoesByItsOwnNameInVersionHelpAndMessages) {
  auto version = Own({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "own 2.5 (pelbrix " PELBRIX_VERSION ")\n");

  auto help = Own({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: own [OPTION]... [--] [ARGUMENT]...\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Arguments of own:\n  [WORD]...  printed one a line\n"), std::string::npos) << help.out;

  // Messages of the options, of building the front ends and of the run itself.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--vidoe", "none"}, 2, "own: unknown option '--vidoe' (did you mean --video?"},
      {{"--video", "terminal"}, 2, "own: --video terminal: standard output is not a terminal"},
      {{"--video", "none", "--keys", "500ms"}, 3, "own: the program waits for a key that will never come"},
  };
  for (const Case& c : cases) {
    auto r = Own(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_EQ(r.err.find("pelbrix:"), std::string::npos) << r.err;
  }
}

}  // namespace
