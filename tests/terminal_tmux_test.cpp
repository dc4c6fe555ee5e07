// terminal_tmux_test.cpp -- the real pelbrix binary on the terminal front end, in a tmux pane:
// typed at from a shell, read back with capture-pane, and the shell's terminal checked afterwards.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "process.h"
#include "shot.h"
#include "tmux_pane.h"

namespace {

using namespace testtmux;

const char* const title_line = "PELBRIX - a random walk in 256 colours";
const char* const maker_line = "Made with the grafix graphics kernel";

// The mirrored blue ramp as the screen shows it: entry i = (v/4, v/3, v/2), v = min(i, 255 - i).
std::set<Colour> BlueRamp() {
  auto eight = [](int v) { return (v * 255 + 31) / 63; };
  std::set<Colour> ramp;
  for (int v = 0; v < 128; ++v) ramp.insert({eight(v / 4), eight(v / 3), eight(v / 2)});
  return ramp;
}

bool Within(const std::set<Colour>& colours, const std::set<Colour>& allowed) {
  for (const Colour& c : colours) {
    if (!allowed.count(c)) return false;
  }
  return true;
}

// For each row of a capture (-e), the first and last column whose background is a set colour.
std::vector<std::pair<int, int>> PictureSpans(const std::string& capture) {
  std::vector<std::pair<int, int>> spans;
  for (const auto& row : Cells(capture)) {
    int first = -1, last = -1;
    for (int column = 0; column < int(row.size()); ++column) {
      if (!row[column].bg) continue;
      if (first < 0) first = column;
      last = column;
    }
    spans.push_back({first, last});
  }
  return spans;
}

std::string Pelbrix() { return PELBRIX_BINARY; }

// The longest frame of a GIF in hundredths of a second, from its graphics control blocks.
int LongestGifFrame(const std::string& path) {
  int error = 0, longest = -1;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return longest;
  if (DGifSlurp(gif) == GIF_OK) {
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) longest = std::max(longest, control.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return longest;
}

// The mouse in the terminal: the front end asks for SGR reports while the picture shows, and a
// press, a move with the button held and a release reach the mouse service over the screen
// pixels of their cells. In a 320 x 120 pane each cell is one pixel across and 5/3 down.
TEST_F(TerminalRun, TheMouseReachesTheProgramOverThePixelsOfItsCells) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Tmux({"resize-window", "-x", "320", "-y", "120"});
  testproc::TempDir dir;
  pane.Command(std::string(PAINT_PROGRAM) + " --video terminal --keys '4s shot:" + (dir / "paint.png") +
               " 100ms <esc>'; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  EXPECT_EQ(pane.Show("#{mouse_sgr_flag} #{mouse_button_flag}"), "1 1") << "SGR reports while a button is down";
  // Cell (32, 9) shows pixel (31, 14), the chart's brightest yellow; cell row 61 shows row 100.
  pane.Type("\x1b[<0;32;9M");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Type("\x1b[<0;32;9m\x1b[<0;101;61M");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Type("\x1b[<32;201;61M\x1b[<32;301;61M");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Type("\x1b[<0;301;61m");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  EXPECT_EQ(pane.Show("#{mouse_sgr_flag}"), "0") << "the reports asked off again";
  testshot::Shot paint = testshot::read(dir / "paint.png");
  ASSERT_FALSE(paint.pixels.empty());
  EXPECT_EQ(paint.at(150, 100), 215);  // the stroke, in the picked yellow
  EXPECT_EQ(paint.at(250, 100), 215);
  EXPECT_EQ(paint.at(150, 150), 0);
}

TEST_F(TerminalRun, TheWalkInTheBlueRampHotKeysAndEscBackToTheShell) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  // With no display, the default front end (--video auto) is this terminal.
  pane.Command("echo before-run; DISPLAY= WAYLAND_DISPLAY= " + Pelbrix() + "; echo status=$?");
  ASSERT_TRUE(PictureShows(pane)) << pane.Screen(true).substr(0, 2000);
  std::string walk = pane.Screen(true);
  EXPECT_EQ(pane.Screen().find("before-run"), std::string::npos) << "the picture is on the alternate screen";
  EXPECT_TRUE(Within(TrueColours(walk), BlueRamp())) << "the walk shows in the mirrored blue ramp's colours";
  // 160 x 50 cells of 1:2 hold a 4:3 picture of 133 x 50 cells, centred.
  auto spans = PictureSpans(walk);
  ASSERT_GE(spans.size(), 50u);
  for (int row = 0; row < 50; ++row) EXPECT_EQ(spans[row], std::make_pair(13, 145)) << "row " << row;

  pane.Type("x");  // ends the walk; the palette starts to rotate, still the blue ramp
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Within(TrueColours(pane.Screen(true)), BlueRamp()));
  pane.Type("1");  // grey and primaries
  EXPECT_TRUE(pane.WaitFor([&] { return !Within(TrueColours(pane.Screen(true)), BlueRamp()); }))
      << "the hot key 1 loaded another palette";

  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  std::string screen = pane.Screen();
  std::size_t before = screen.find("before-run\n"), title = screen.find(title_line), maker = screen.find(maker_line);
  EXPECT_NE(before, std::string::npos);
  EXPECT_NE(title, std::string::npos) << screen;
  EXPECT_TRUE(before < title && title < maker && maker < screen.find("status=0")) << screen;
  ExpectRestored(pane);
}

TEST_F(TerminalRun, ThePictureFollowsAResize) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command(Pelbrix() + " --video terminal; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Tmux({"resize-window", "-x", "100", "-y", "30"});
  // 30 rows: 60 dots tall, 80 cells wide, centred in 100 columns.
  EXPECT_TRUE(pane.WaitFor([&] {
    auto spans = PictureSpans(pane.Screen(true));
    return spans.size() >= 30 && spans[0] == std::make_pair(10, 89) && spans[29] == std::make_pair(10, 89);
  })) << pane.Screen(true).substr(0, 3000);
  pane.Type("x");
  pane.Key("Escape");
  EXPECT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
}

TEST_F(TerminalRun, EveryWayOfEndingGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;       // sent to the process, or 0 for Ctrl+C typed
    int status;       // the shell's $?; -1: any failure (a crash; sanitizers report their own way)
    int count = 1;    // times sent, one right after the other
  } cases[] = {
      {"Ctrl+C", 0, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129},
      {"SIGHUP twice", SIGHUP, 129, 2}, {"SIGQUIT", SIGQUIT, 131}, {"SIGUSR1", SIGUSR1, 138},
      {"SIGALRM", SIGALRM, 142}, {"SIGRTMIN", SIGRTMIN, 128 + SIGRTMIN},
      {"SIGSEGV", SIGSEGV, -1}, {"SIGABRT", SIGABRT, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pane pane("COLORTERM=truecolor");
    ASSERT_TRUE(pane.started());
    testproc::TempDir dir;
    pane.Command("sh -c 'echo $$ > " + (dir / "pid") + "; exec " + Pelbrix() + " --video terminal'; echo status=$?");
    ASSERT_TRUE(PictureShows(pane));
    if (c.signal) {
      for (int i = 0; i < c.count; ++i) kill(std::stoi(testproc::read_file(dir / "pid")), c.signal);
    } else {
      pane.Key("C-c");
    }
    ASSERT_TRUE(pane.WaitForText("\nstatus=")) << pane.Screen();
    std::string screen = pane.Screen();
    int status = std::stoi(screen.substr(screen.find("\nstatus=") + 8));
    if (c.status < 0) {
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, c.status);
    }
    ExpectRestored(pane);
  }
}

TEST_F(TerminalRun, CtrlZGivesTheShellItsTerminalAndFgTakesItBackWithoutLosingTime) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  testproc::TempDir dir;
  // Under max the program's clock follows the wall clock: if it counted the stopped time, one
  // frame of the recorded walk would last that long.
  pane.Command(Pelbrix() + " --video terminal --speed max --record " + (dir / "run.gif"));
  ASSERT_TRUE(PictureShows(pane));
  pane.Key("C-z");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Show("#{alternate_on}") == "0" && pane.Screen().find("Stopped") != std::string::npos; }))
      << pane.Screen();
  ExpectRestored(pane);  // the shell has its terminal while the run is stopped
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pane.Command("fg");
  ASSERT_TRUE(PictureShows(pane)) << "the picture is drawn again: " << pane.Screen();
  pane.Type("x");  // keys arrive raw again: this ends the walk
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText(maker_line)) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor([&] {  // the shell's prompt after the closing lines: the run ended
    std::string screen = pane.Screen();
    return screen.find("\n$", screen.find(maker_line)) != std::string::npos;
  })) << pane.Screen();
  pane.Command("echo status=$?");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  ExpectRestored(pane);
  EXPECT_LT(LongestGifFrame(dir / "run.gif"), 100) << "hundredths of a second: the stop was counted as time";
}

TEST_F(TerminalRun, AnUnknownSequenceWithHugeParametersIsDropped) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command(Pelbrix() + " --video terminal; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Type("\x1b[99999999999~\x1b[99999999999;99999999999~");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.Show("#{alternate_on}"), "1") << "no key came of it: the walk goes on";
  pane.Type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  ExpectRestored(pane);
}

TEST_F(TerminalRun, WithTheColoursSetTo256AScriptedRunUsesThe256ColourCubeAndRecords) {
  Pane pane("");
  ASSERT_TRUE(pane.started());
  testproc::TempDir dir;
  pane.Command("unset COLORTERM; " + Pelbrix() + " --video terminal --color 256 --keys '1500ms x 1s 4 1s <esc>' --record " +
               (dir / "run.gif") + " --wav " + (dir / "run.wav") + "; echo status=$?");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Screen(true).find("48;5;") != std::string::npos; }));
  EXPECT_EQ(pane.Screen(true).find(";2;"), std::string::npos) << "no 24-bit colour";
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find(maker_line), std::string::npos) << screen;
  EXPECT_NE(screen.find("pelbrix: the picture was shown in the terminal's 256 colours, as --color 256 asks\n"),
            std::string::npos) << "said once on standard error: " << screen;
  EXPECT_EQ(testproc::read_file(dir / "run.gif").substr(0, 6), "GIF89a");
  EXPECT_GT(testproc::read_file(dir / "run.wav").size(), 44u + 48000u);
  ExpectRestored(pane);
}

TEST_F(TerminalRun, TheIntensityMessageShowsOverThePictureAndStaysAfterExitOne) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command("PELBRIX_KERNEL_CASE='putpixel 1 1 1 36' " KERNEL_PROGRAM " --video terminal; echo status=$?");
  ASSERT_TRUE(pane.WaitFor([&] {
    return pane.Show("#{alternate_on}") == "1" && pane.Screen().find("Hit any hey to exit.") != std::string::npos;
  })) << pane.Screen();
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find("Inten > MaxInten!!"), std::string::npos) << screen;
  pane.Type("k");  // the key it waits for
  ASSERT_TRUE(pane.WaitForText("status=1")) << pane.Screen();
  screen = pane.Screen();
  EXPECT_LT(screen.find("Inten > MaxInten!!"), screen.find("status=1")) << "the message stays on the normal screen";
  ExpectRestored(pane);
}

// The terminal's title is the program's own name while it runs, and the old title after.
TEST_F(TerminalRun, TheTitleIsTheProgramsNameWhileItRuns) {
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  std::string before = pane.Show("#{pane_title}");
  ASSERT_NE(before, "own");
  pane.Command(OWN_PROGRAM " --video terminal; echo status=$?");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Show("#{alternate_on}") == "1"; })) << pane.Screen();
  EXPECT_EQ(pane.Show("#{pane_title}"), "own");
  pane.Type("k");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  EXPECT_EQ(pane.Show("#{pane_title}"), before);
}

TEST(TerminalFrontEnd, WithoutATerminalOnStandardOutputItIsAUsageError) {
  auto r = testproc::run({Pelbrix(), "--video", "terminal", "--keys", "1s a 1s <esc>"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--video terminal: standard output is not a terminal"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
