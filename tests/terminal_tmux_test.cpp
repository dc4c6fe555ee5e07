// terminal_tmux_test.cpp -- the real pelbrix binary on the terminal front end, in a tmux pane:
// typed at from a shell, read back with capture-pane, and the shell's terminal checked afterwards.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gif_samples.h"
#include "process.h"
#include "shot.h"
#include "walk_rate.h"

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

// The status line of the run's own keys, the pane's last row, without its trailing blanks.
std::string LastRow(Pane& pane) {
  std::string screen = pane.Screen();
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  std::string row = screen.substr(screen.rfind('\n') + 1);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Ctrl+P stops the picture and the clock and says "paused"; Ctrl+F12 makes the walk run twice as
// fast and says so; Ctrl+F7 writes a GIF of what was shown meanwhile. None of the keys reach the
// program, and the recording of the whole run has neither the paused time nor any gap.
TEST_F(TerminalRun, PauseSpeedAndCaptureAtTheTerminalsKeys) {
  testproc::TempDir dir;
  auto reference = testgif::samples([&] {
    auto r = testproc::run({Pelbrix(), "--video", "none", "--keys", "9s a 100ms <esc>", "--record", dir / "reference.gif"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir / "reference.gif";
  }());
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command("cd " + dir.path() + " && " + Pelbrix() + " --video terminal --mute --record run.gif; echo status=$?");
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(PictureShows(pane));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.Key("C-F7");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "pelbrix: capturing video to ./pelbrix-capture-0001.gif"; }))
      << LastRow(pane);

  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  auto pause_began = std::chrono::steady_clock::now();
  std::string paused = pane.Screen(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(pane.Screen(true), paused) << "the walk went on while paused";
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) != "paused"; }));
  auto paused_for = std::chrono::steady_clock::now() - pause_began;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  pane.Key("C-F12");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "speed 2x"; })) << LastRow(pane);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  pane.Key("C-F7");
  pane.Key("C-F11");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "speed 1x"; })) << LastRow(pane);
  pane.Type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  auto ran_for = std::chrono::steady_clock::now() - started;
  // What was said over the picture is on standard error after it, on the normal screen.
  std::string screen = pane.Screen();
  std::size_t capturing = screen.find("pelbrix: capturing video to ./pelbrix-capture-0001.gif\n");
  EXPECT_NE(capturing, std::string::npos) << screen;
  EXPECT_NE(screen.find("pelbrix: wrote ./pelbrix-capture-0001.gif\n", capturing), std::string::npos) << screen;

  // The run's clock stood still while paused: its recording is shorter than the run by that.
  auto run = testgif::samples(dir / "run.gif");
  EXPECT_LT(run.size() * 0.02, std::chrono::duration<double>(ran_for - paused_for).count() + 0.2);
  // Until Ctrl+F12 the walk is the reference's, sample for sample; after it, twice as fast.
  auto places = testwalk::Places(run, reference);
  std::size_t faster = 0;
  while (faster < places.size() && places[faster] == long(faster)) ++faster;
  EXPECT_GT(faster, 40u) << "the walk at the normal speed is not the reference's";
  ASSERT_GT(places.size(), faster + 55);
  EXPECT_NEAR(testwalk::Rate(places, faster + 5, faster + 50), 2.0, 0.05);
  // The capture is what the terminal showed from Ctrl+F7 to Ctrl+F7: a stretch of the run's own.
  auto captured = testgif::samples(dir / "pelbrix-capture-0001.gif");
  ASSERT_GT(captured.size(), 50u);
  long at = testgif::find_run(run, captured);
  EXPECT_GT(at, 10);
  EXPECT_LT(at + captured.size(), faster + 80) << "the capture ends where the speed came back";
}

// A break ends a paused run as any other: Ctrl+C, the recording whole, the terminal given back.
TEST_F(TerminalRun, CtrlCEndsAPausedRun) {
  testproc::TempDir dir;
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command(Pelbrix() + " --video terminal --mute --record " + (dir / "run.gif") + "; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  pane.Key("C-c");
  ASSERT_TRUE(pane.WaitForText("status=130")) << pane.Screen();
  EXPECT_FALSE(testgif::samples(dir / "run.gif").empty()) << "the GIF is not whole";
  ExpectRestored(pane);
}

// The samples a run played through SDL's disk audio driver, which writes them to a file.
std::vector<std::int16_t> DiskSamples(const std::string& path) {
  std::string raw = testproc::read_file(path);
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The seconds from the first to the last sound, and the longest silence between them.
std::pair<double, double> SpanAndLongestSilence(const std::vector<std::int16_t>& s) {
  auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
  auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; }).base();
  std::size_t longest = 0, silent = 0;
  for (auto i = first; i < last; ++i) longest = std::max(longest, silent = *i == 0 ? silent + 1 : 0);
  return {first < last ? (last - first) / 48000.0 : 0.0, longest / 48000.0};
}

// The terminal plays the speaker through the audio device, as the window does: the demo's beep,
// a tone that pauses with the run; --mute silences it, and no device is one line, no failure.
TEST_F(TerminalRun, TheSpeakerSoundsThroughTheAudioDevice) {
  testproc::TempDir dir;
  Pane pane("COLORTERM=truecolor SDL_AUDIODRIVER=disk");
  ASSERT_TRUE(pane.started());
  pane.Command("SDL_DISKAUDIOFILE=" + (dir / "beep.raw") + " " + Pelbrix() +
               " --video terminal --keys '300ms a 300ms <esc>' 2>" + (dir / "beep.err") + "; echo status=$?");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  auto [beep, beep_gap] = SpanAndLongestSilence(DiskSamples(dir / "beep.raw"));
  EXPECT_NEAR(beep, 0.5, 0.02) << "the beep: half a second";
  EXPECT_EQ(testproc::read_file(dir / "beep.err").find("sound"), std::string::npos);

  pane.Command("clear; SDL_DISKAUDIOFILE=" + (dir / "tone.raw") + " PELBRIX_KERNEL_CASE=tone " KERNEL_PROGRAM
               " --video terminal --wav " + (dir / "tone.wav") + "; echo tone-status=$?");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Show("#{alternate_on}") == "1"; })) << pane.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) != "paused"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.Type("k");
  ASSERT_TRUE(pane.WaitForText("tone-status=0", 10)) << pane.Screen();
  auto [device_span, device_gap] = SpanAndLongestSilence(DiskSamples(dir / "tone.raw"));
  EXPECT_GT(device_gap, 0.8) << "the device went on playing while paused";
  EXPECT_GT(device_span, device_gap + 0.8) << "the tone before and after the pause";
  std::vector<std::int16_t> wav = DiskSamples(dir / "tone.wav");
  wav.erase(wav.begin(), wav.begin() + 22);
  auto [wav_span, wav_gap] = SpanAndLongestSilence(wav);
  EXPECT_LT(wav_gap, 0.001) << "the WAV has the paused time in it";
  EXPECT_LT(wav_span, device_span - 0.8);

  struct Case {
    const char* what;
    std::string options, said;
  } cases[] = {
      {"--mute", "--mute", ""},
      {"no audio device", "", "pelbrix: the sound is off: no audio device"},
  };
  for (const Case& c : cases) {
    std::string file = dir / (std::string(c.what) + ".raw"), err = dir / (std::string(c.what) + ".err");
    pane.Command("clear; SDL_DISKAUDIOFILE='" + file + "' SDL_AUDIODRIVER=" + (c.options.empty() ? "nosuchdevice " : "disk ") +
                 Pelbrix() + " --video terminal " + c.options + " --keys '300ms a 300ms <esc>' 2>'" + err + "'; echo status=$?");
    ASSERT_TRUE(pane.WaitForText("status=0")) << c.what << pane.Screen();
    std::string said = testproc::read_file(err);
    EXPECT_EQ(said.substr(0, c.said.size()), c.said) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.said.empty() ? 1 : 2) << c.what << ": " << said;
    EXPECT_FALSE(testproc::exists(file)) << c.what << ": nothing played";
  }
}

// Whether the pane's picture uses 24-bit colours (SGR 38;2 or 48;2), or only the 256.
bool TrueColourShown(Pane& pane) { return !TrueColours(pane.Screen(true)).empty(); }

// 24-bit colour by --color, by a terminfo entry with RGB, or by the terminal's answer (tmux
// answers XTVERSION), with no COLORTERM at all; what decided it is said at the end.
TEST_F(TerminalRun, TrueColourWithoutColortermByTheSwitchTerminfoOrTheTerminalsAnswer) {
  testproc::TempDir dir;
  std::string terminfo = dir / "terminfo";
  testproc::run({"/bin/mkdir", terminfo});
  testproc::run({"/bin/sh", "-c", "printf 'pelbrix-rgb|xterm-256color with RGB,\n\tRGB, use=xterm-256color,\n' > '" +
                                      (dir / "rgb.src") + "' && tic -x -o '" + terminfo + "' '" + (dir / "rgb.src") + "'"});
  struct Case {
    std::string command, said;
    bool truecolour;
  } cases[] = {
      {"--color truecolor", "24-bit colour, as --color truecolor asks", true},
      {"", "24-bit colour, as the terminal answered that it is tmux", true},
      {"--color 256", "the terminal's 256 colours, as --color 256 asks", false},
  };
  Pane pane("");
  ASSERT_TRUE(pane.started());
  for (const Case& c : cases) {
    pane.Command("unset COLORTERM; clear; " + Pelbrix() + " --video terminal " + c.command + "; echo status=$?");
    ASSERT_TRUE(pane.WaitFor([&] {
      return pane.Show("#{alternate_on}") == "1" && (pane.Screen(true).find(";5;") != std::string::npos || TrueColourShown(pane));
    })) << c.command;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(TrueColourShown(pane), c.truecolour) << c.command;
    pane.Type("x");
    pane.Key("Escape");
    ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("pelbrix: the picture was shown in " + c.said), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("\x1bP"), std::string::npos) << "a reply reached the screen";
  }
  // The entry of the terminal type says RGB: that decides before any question is asked.
  pane.Command("clear; TERM=pelbrix-rgb TERMINFO=" + terminfo + " " + Pelbrix() + " --video terminal; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Type("x");
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("24-bit colour, as the terminfo entry of TERM=pelbrix-rgb has RGB"), std::string::npos)
      << pane.Screen();
}

// A terminal that answers no query (a pseudo-terminal read by the test, which answers nothing)
// gets the 256 colours after a short wait, said at the end; a key typed while the terminal was
// asked still reaches the program.
TEST(TerminalFrontEnd, ATerminalThatAnswersNothingGetsThe256ColoursAndLosesNoKey) {
  testproc::TempDir dir;
  std::string err = dir / "err";
  int terminal = -1;
  winsize size{50, 160, 0, 0};
  pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"COLORTERM", "DISPLAY", "WAYLAND_DISPLAY", "TERMINFO"}) unsetenv(name);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    execl(OWN_PROGRAM, OWN_PROGRAM, "--video", "terminal", "--mute", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  bool typed = false;
  int status = -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    pollfd wait{terminal, POLLIN, 0};
    char bytes[4096];
    ssize_t n = poll(&wait, 1, 20) > 0 ? read(terminal, bytes, sizeof bytes) : 0;
    if (n > 0) shown.append(bytes, static_cast<std::size_t>(n));
    if (!typed && shown.find("\x1b[c") != std::string::npos) typed = write(terminal, "k", 1) == 1;  // the key it waits for
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  if (!WIFEXITED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the key typed meanwhile was lost";
  EXPECT_NE(shown.find("\x1bP+q5463\x1b\\"), std::string::npos) << "the terminal was asked";
  EXPECT_NE(shown.find("8;5;"), std::string::npos) << "the picture in the 256 colours";
  EXPECT_EQ(shown.find(";2;"), std::string::npos) << "24-bit colour";
  EXPECT_NE(testproc::read_file(err).find("own: the picture was shown in the terminal's 256 colours, as it does not "
                                          "announce 24-bit colour"), std::string::npos) << testproc::read_file(err);
}

TEST(TerminalFrontEnd, WithoutATerminalOnStandardOutputItIsAUsageError) {
  auto r = testproc::run({Pelbrix(), "--video", "terminal", "--keys", "1s a 1s <esc>"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--video terminal: standard output is not a terminal"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
