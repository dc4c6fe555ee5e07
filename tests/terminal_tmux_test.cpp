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

namespace {

using Colour = std::tuple<int, int, int>;

const char* const title_line = "PELBRIX - a random walk in 256 colours";
const char* const maker_line = "Made with the grafix graphics kernel";

// A program on the PATH, or "" if there is none.
std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A tmux server of this test's own with one 160 x 50 pane running sh (dash on Debian, which does
// no line editing of its own: with the terminal left raw, typed commands would not run).
class Pane {
 public:
  explicit Pane(const std::string& environment) : tmux_(Which("tmux")) {
    static int count = 0;
    socket_ = "pelbrix-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (tmux_.empty()) return;
    Tmux({"new-session", "-d", "-x", "160", "-y", "50", "env PS1='$ ' " + environment + " sh"});
    started_ = WaitFor([&] { return Screen().find('$') != std::string::npos; });
  }
  ~Pane() {
    if (!tmux_.empty()) Tmux({"kill-server"});
  }
  bool started() const { return started_; }

  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {tmux_, "-L", socket_, "-f", "/dev/null"});
    testproc::Options options;
    options.env = {"TMUX="};
    return testproc::run(args, options).out;
  }
  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  void Key(const std::string& name) { Tmux({"send-keys", name}); }
  void Command(const std::string& line) {
    Type(line);
    Key("Enter");
  }
  // The pane as it shows now, with its colours as SGR sequences if escapes.
  std::string Screen(bool escapes = false) {
    return escapes ? Tmux({"capture-pane", "-p", "-e", "-N"}) : Tmux({"capture-pane", "-p"});
  }
  std::string Show(const std::string& format) {
    std::string value = Tmux({"display-message", "-p", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  bool WaitForText(const std::string& text, double seconds = 20) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; }, seconds);
  }

 private:
  std::string tmux_, socket_;
  bool started_ = false;
};

// A cell of a capture (-e): its colours where SGR set them (a 256-colour index n as {-1, -1, n}).
struct Cell {
  std::optional<Colour> fg, bg;
};

void ApplySgr(const std::string& params, Cell& pen) {
  std::vector<int> p;
  std::istringstream fields(params);
  for (std::string n; std::getline(fields, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
  if (p.empty()) p.push_back(0);
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (p[k] == 0) pen = {};
    if (p[k] == 39) pen.fg.reset();
    if (p[k] == 49) pen.bg.reset();
    if ((p[k] != 38 && p[k] != 48) || k + 1 >= p.size()) continue;
    auto& colour = p[k] == 38 ? pen.fg : pen.bg;
    if (p[k + 1] == 2 && k + 4 < p.size()) colour = Colour{p[k + 2], p[k + 3], p[k + 4]};
    if (p[k + 1] == 5 && k + 2 < p.size()) colour = Colour{-1, -1, p[k + 2]};
    k += p[k + 1] == 2 ? 4 : 2;
  }
}

// The rows of cells of a capture.
std::vector<std::vector<Cell>> Cells(const std::string& capture) {
  std::vector<std::vector<Cell>> rows;
  std::istringstream lines(capture);
  for (std::string line; std::getline(lines, line);) {
    Cell pen;
    rows.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        std::size_t end = line.find('m', i);
        ApplySgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      rows.back().push_back(pen);
      i += (line[i] & 0xE0) == 0xE0 ? 3 : 1;  // the block characters are three bytes, the rest one
    }
  }
  return rows;
}

// Every 24-bit colour that a capture shows, foreground or background.
std::set<Colour> TrueColours(const std::string& capture) {
  std::set<Colour> colours;
  for (const auto& row : Cells(capture)) {
    for (const Cell& cell : row) {
      for (const auto& colour : {cell.fg, cell.bg}) {
        if (colour && std::get<0>(*colour) >= 0) colours.insert(*colour);
      }
    }
  }
  return colours;
}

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

// The pane's terminal is as the shell needs it: normal screen, cursor shown, no colours left
// set, and echo and line mode on (typed text shows, and a typed command runs).
void ExpectRestored(Pane& pane) {
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1") << "alternate screen, cursor shown";
  std::string screen = pane.Screen(true);
  EXPECT_EQ(screen.find(";2;"), std::string::npos) << "24-bit colours left on the normal screen";
  testproc::TempDir dir;
  pane.Command("stty -a > " + (dir / "stty"));
  ASSERT_TRUE(pane.WaitFor([&] { return testproc::read_file(dir / "stty").find("echo") != std::string::npos; }));
  std::string stty = " " + testproc::read_file(dir / "stty");
  std::replace(stty.begin(), stty.end(), '\n', ' ');
  for (const char* flag : {" echo ", " icanon ", " isig ", " icrnl ", " opost "}) EXPECT_NE(stty.find(flag), std::string::npos) << flag << stty;
  // The shell's prompt after stty, before typing on: text typed sooner is echoed before it.
  EXPECT_TRUE(pane.WaitFor([&] {
    std::string shown = pane.Screen();
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown.ends_with("\n$");
  })) << pane.Screen();
  pane.Command("echo typed-$((6*7))");
  EXPECT_TRUE(pane.WaitForText("typed-42\n")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("$ echo typed-$((6*7))"), std::string::npos) << "typed text is echoed: " << pane.Screen();
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Which("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
  }
  // Waits until the pane shows the picture in 24-bit colour.
  static bool PictureShows(Pane& pane) {
    return pane.WaitFor([&] {
      return pane.Show("#{alternate_on}") == "1" && TrueColours(pane.Screen(true)).size() >= 8;
    });
  }
};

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

TEST_F(TerminalRun, WithoutTrueColourAScriptedRunUsesThe256ColourCubeAndRecords) {
  Pane pane("");
  ASSERT_TRUE(pane.started());
  testproc::TempDir dir;
  pane.Command("unset COLORTERM; " + Pelbrix() + " --video terminal --keys '1500ms x 1s 4 1s <esc>' --record " +
               (dir / "run.gif") + " --wav " + (dir / "run.wav") + "; echo status=$?");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Screen(true).find("48;5;") != std::string::npos; }));
  EXPECT_EQ(pane.Screen(true).find(";2;"), std::string::npos) << "no 24-bit colour";
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find(maker_line), std::string::npos) << screen;
  EXPECT_NE(screen.find("256 colours"), std::string::npos) << "said once on standard error: " << screen;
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
