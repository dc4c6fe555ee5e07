// kernel_process_test.cpp -- the kernel in real processes: PutPixel's error exit, and the title
// colours on a real terminal (under tmux) and redirected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "process.h"
#include "shot.h"

namespace {

using testproc::TempDir;

const char* const intensity_message = "Inten > MaxInten!!\n\nHit any hey to exit.\n";

testproc::Result Kernel(const std::string& which, const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(KERNEL_PROGRAM)};
  argv.insert(argv.end(), args.begin(), args.end());
  testproc::Options options;
  options.env = {"PELBRIX_KERNEL_CASE=" + which};
  return testproc::run(argv, options);
}

// An intensity above 35 prints the message, reads one key and ends with status 1, with the screen
// still in graphics mode (the shot taken while it waits for the key needs it), the ramps still
// loaded and nothing plotted; it does so off the screen too.
TEST(PutPixelError, MessageOneKeyStatusOneStillInGraphics) {
  for (const char* pixel : {"0 0 1 36", "0 0 1 255", "-1 0 1 36", "320 5 7 40"}) {
    TempDir dir;
    std::string shot = dir / "waiting.png";
    auto r = Kernel(std::string("putpixel ") + pixel, {"--video", "none", "--keys", "1s shot:" + shot + " 100ms x 1s y"});
    EXPECT_EQ(r.status, 1) << pixel << ": " << r.err;
    EXPECT_EQ(r.out, intensity_message) << pixel;
    EXPECT_EQ(r.err, "") << pixel;
    testshot::Shot screen = testshot::read(shot);
    ASSERT_FALSE(screen.pixels.empty()) << pixel << ": no shot, so not in graphics mode while waiting";
    EXPECT_EQ(screen.at(1, 1), 200);
    EXPECT_EQ(screen.at(0, 0), 0) << pixel;
    EXPECT_EQ(screen.colour(35)[2], 255);  // the blue ramp's top, as InitGraphics loaded it
    EXPECT_EQ(screen.colour(251)[0], 255);
  }
  // An intensity of 35 is the brightest, not an error.
  auto r = Kernel("putpixel 0 0 1 35", {"--video", "none"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "PutPixel returned\n");
}

TEST(PutPixelError, WithNoKeyToComeTheRunEndsAsAnyHeadlessWaitDoes) {
  auto r = Kernel("putpixel 0 0 1 36", {"--video", "none"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, intensity_message);
}

TEST(TitleColours, RedirectedOutputGetsNoColourCodes) {
  auto r = Kernel("title", {"--video", "none"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "yellow on blue\n");
}

// Runs a shell command line in a detached tmux session of its own and returns the screen as
// tmux shows it, with colours, once `until` appears (or after ten seconds).
std::string OnTerminal(const std::string& command, const std::string& until) {
  std::string socket = "pelbrix-kernel-" + std::to_string(getpid());
  testproc::run({"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                 command + "; sleep 60"});
  std::string screen;
  for (int tries = 0; tries < 100; ++tries) {
    screen = testproc::run({"/usr/bin/tmux", "-L", socket, "capture-pane", "-p", "-e"}).out;
    if (screen.find(until) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  testproc::run({"/usr/bin/tmux", "-L", socket, "kill-server"});
  return screen;
}

TEST(TitleColours, OnATerminalTheScreenClearsYellowOnBlue) {
  if (!testproc::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test)";
  std::string screen =
      OnTerminal(std::string("PELBRIX_KERNEL_CASE=title ") + KERNEL_PROGRAM + " --video none", "yellow on blue");
  // Bright yellow foreground, blue background, before the text on the top line.
  std::size_t text = screen.find("yellow on blue");
  ASSERT_NE(text, std::string::npos) << screen;
  std::string before = screen.substr(0, text);
  EXPECT_NE(before.find("\x1b[93m"), std::string::npos) << before;
  EXPECT_NE(before.find("\x1b[44m"), std::string::npos) << before;
  EXPECT_EQ(before.find('\n'), std::string::npos) << "the clear should put the cursor home: " << screen;
}

}  // namespace
