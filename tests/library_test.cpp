// library_test.cpp -- the kernel as a library: the example programs, headless, and a program of
// one's own built outside the source tree against an installed copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "process.h"
#include "shot.h"

namespace {

using testproc::TempDir;

// Runs a program headless: a shot of the screen after a second, then a key to end it.
testproc::Result ShotOf(const std::string& program, const std::string& shot) {
  return testproc::run({program, "--video", "none", "--keys", "1s shot:" + shot + " 100ms a"});
}

TEST(Examples, PaletteChartShowsTheSevenRamps) {
  TempDir dir;
  auto r = ShotOf(PALETTE_CHART, dir / "chart.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  testshot::Shot chart = testshot::read(dir / "chart.png");
  ASSERT_FALSE(chart.pixels.empty());
  EXPECT_EQ(chart.at(5, 12), 35);     // blue at full intensity, top left
  EXPECT_EQ(chart.at(38, 12), 251);   // white at full intensity, top right
  EXPECT_EQ(chart.at(20, 100), 126);  // red, intensity 18
  EXPECT_EQ(chart.at(9, 100), 0);     // a gap between the columns
  const png_byte* yellow = chart.colour(215);
  EXPECT_EQ(yellow[0], 255);
  EXPECT_EQ(yellow[1], 255);
  EXPECT_EQ(yellow[2], 0);
}

TEST(Examples, LinesDrawAStarAndRaysOffEveryEdge) {
  TempDir dir;
  auto r = ShotOf(LINES, dir / "lines.png");
  ASSERT_EQ(r.status, 0) << r.err;
  testshot::Shot lines = testshot::read(dir / "lines.png");
  ASSERT_FALSE(lines.pixels.empty());
  EXPECT_NE(lines.at(160, 100), 0);  // the star's centre
  // Rays reach every edge of the screen.
  int left = 0, right = 0, top = 0, bottom = 0;
  for (int y = 0; y < 200; ++y) left += lines.at(0, y) != 0, right += lines.at(319, y) != 0;
  for (int x = 0; x < 320; ++x) top += lines.at(x, 0) != 0, bottom += lines.at(x, 199) != 0;
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
}

TEST(Examples, PlasmaFillsTheScreenInSmoothBandsAndItsColoursFlow) {
  TempDir dir;
  auto r = testproc::run({PLASMA, "--video", "none", "--keys", "1s shot:" + dir / "a.png" + " 500ms shot:" + dir / "b.png" + " 100ms a"});
  ASSERT_EQ(r.status, 0) << r.err;
  testshot::Shot a = testshot::read(dir / "a.png"), b = testshot::read(dir / "b.png");
  ASSERT_FALSE(a.pixels.empty());
  ASSERT_FALSE(b.pixels.empty());
  EXPECT_EQ(a.pixels, b.pixels);  // only the palette moves
  // Neighbouring pixels hold neighbouring indices: the bands are smooth.
  int steep = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 1; x < 320; ++x) steep += std::abs(a.at(x, y) - a.at(x - 1, y)) > 8;
  EXPECT_LT(steep, 320);
  // Half a second later each index shows another colour.
  EXPECT_NE(std::memcmp(a.colour(100), b.colour(100), 3), 0);
}

TEST(Examples, FireBurnsHotAtTheBottomAndColdAtTheTop) {
  TempDir dir;
  auto r = ShotOf(FIRE, dir / "fire.png");
  ASSERT_EQ(r.status, 0) << r.err;
  testshot::Shot fire = testshot::read(dir / "fire.png");
  ASSERT_FALSE(fire.pixels.empty());
  long bottom = 0, top = 0;
  for (int x = 0; x < 320; ++x) bottom += fire.at(x, 199), top += fire.at(x, 0);
  EXPECT_GT(bottom / 320, 100);  // the coals
  EXPECT_EQ(top, 0);             // the heat died away long before
  // The palette, poured in through the DAC's ports: black, red, yellow, white.
  const png_byte* black = fire.colour(0);
  const png_byte* red = fire.colour(63);
  const png_byte* white = fire.colour(255);
  EXPECT_EQ(black[0] + black[1] + black[2], 0);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(white[0] + white[1], 510);
}

TEST(Examples, PaintDrawsWithTheMouseInTheColourPickedFromTheChart) {
  TempDir dir;
  // Pick the brightest yellow from the chart, draw a stroke; pick a blue, draw another.
  std::string keys = "500ms mouse:31,14 click:left mouse:100,100 press:left 100ms mouse:300,100 100ms release:left "
                     "mouse:6,14 click:left mouse:200,40 press:left 100ms mouse:200,180 100ms release:left "
                     "200ms shot:" + dir / "paint.png" + " <esc>";
  auto r = testproc::run({PAINT, "--video", "none", "--keys", keys});
  ASSERT_EQ(r.status, 0) << r.err;
  testshot::Shot paint = testshot::read(dir / "paint.png");
  ASSERT_FALSE(paint.pixels.empty());
  EXPECT_EQ(paint.at(150, 100), 215);  // on the first stroke: yellow at full intensity
  EXPECT_EQ(paint.at(200, 150), 35);   // on the second: blue at full intensity
  EXPECT_EQ(paint.at(200, 100), 35);   // where they cross, the later one
  EXPECT_EQ(paint.at(100, 150), 0);    // the canvas elsewhere
  int title = 0;  // "PAINT" written by the BIOS on the top row of cells
  for (int y = 0; y < 8; ++y)
    for (int x = 64; x < 104; ++x) title += paint.at(x, y) != 0;
  EXPECT_GT(title, 30);
}

// Runs a shell command line in a detached tmux session of its own until it prints `status=`;
// returns the screen as tmux shows it then.
std::string InTmux(const std::string& command) {
  std::string socket = "pelbrix-library-" + std::to_string(getpid());
  testproc::run({"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "120", "-y", "50",
                 command + "; echo status=$?; sleep 60"});
  std::string screen;
  for (int tries = 0; tries < 200 && screen.find("status=") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = testproc::run({"/usr/bin/tmux", "-L", socket, "capture-pane", "-p"}).out;
  }
  testproc::run({"/usr/bin/tmux", "-L", socket, "kill-server"});
  return screen;
}

// The examples in the window (on SDL's offscreen driver) and in the terminal (under tmux) take
// the same key script and leave the same screen as headless; the fire, whose flames depend on
// how many frames passed, just runs to its end.
TEST(Examples, RunInTheWindowAndTheTerminalToo) {
  const std::string paint = "300ms mouse:31,14 click:left mouse:100,100 press:left 100ms mouse:300,100 100ms "
                            "release:left 200ms";
  struct Case {
    const char* program;
    std::string before_shot, after_shot;
    bool same_as_headless;
  } cases[] = {
      {PALETTE_CHART, "1s", "100ms a", true},
      {LINES, "1s", "100ms a", true},
      {PLASMA, "1s", "100ms a", true},
      {FIRE, "1s", "100ms a", false},
      {PAINT, paint, "<esc>", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto keys = [&](const std::string& shot) { return c.before_shot + " shot:" + shot + " " + c.after_shot; };
    ASSERT_EQ(testproc::run({c.program, "--video", "none", "--keys", keys(dir / "headless.png")}).status, 0);
    testshot::Shot headless = testshot::read(dir / "headless.png");
    auto check = [&](const std::string& where, const std::string& path) {
      testshot::Shot shot = testshot::read(path);
      if (c.same_as_headless) {
        EXPECT_EQ(shot.pixels, headless.pixels) << c.program << " in the " << where;
      } else {  // how far the flames got by the shot depends on the wall clock under --speed max
        EXPECT_FALSE(shot.pixels.empty()) << c.program << " in the " << where;
      }
    };

    testproc::Options offscreen;
    offscreen.env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    auto window = testproc::run({c.program, "--video", "window", "--speed", "max", "--keys", keys(dir / "window.png")},
                                offscreen);
    EXPECT_EQ(window.status, 0) << c.program << ": " << window.err;
    check("window", dir / "window.png");

    if (!testproc::exists("/usr/bin/tmux")) continue;
    std::string screen = InTmux(std::string(c.program) + " --video terminal --speed max --keys '" +
                                keys(dir / "terminal.png") + "'");
    EXPECT_NE(screen.find("status=0"), std::string::npos) << c.program << ":\n" << screen;
    check("terminal", dir / "terminal.png");
  }
}

// The template program, built from a copy of template/ as the README shows, checked headless:
// its picture, its own version line and the greeting it takes as arguments.
void ExpectSunrise(const std::string& program, const TempDir& dir) {
  auto r = ShotOf(program, dir / "sunrise.png");
  ASSERT_EQ(r.status, 0) << program << ": " << r.err;
  EXPECT_EQ(r.out, "Good morning\n");
  testshot::Shot sunrise = testshot::read(dir / "sunrise.png");
  ASSERT_FALSE(sunrise.pixels.empty());
  EXPECT_EQ(sunrise.at(160, 150), 215);  // where the rays meet: the last ray drawn, yellow
  EXPECT_EQ(sunrise.at(0, 151), 35);     // the sea, brightest at the horizon
  EXPECT_EQ(sunrise.at(0, 199), 0);

  auto greeting = testproc::run({program, "Good", "--video", "none", "evening", "--keys", "1s a"});
  EXPECT_EQ(greeting.status, 0) << greeting.err;
  EXPECT_EQ(greeting.out, "Good evening\n");
  EXPECT_EQ(testproc::run({program, "--version"}).out, "sunrise 1.0 (pelbrix " PELBRIX_VERSION ")\n");
}

// cmake --install into a prefix of its own; then a copy of template/ built against it alone with
// the same compiler, once with CMake's find_package and once with its Makefile and pkg-config.
TEST(Installed, TheTemplateBuildsWithFindPackageAndWithPkgConfigAndRuns) {
  TempDir dir;
  std::string prefix = dir / "prefix", copy = dir / "sunrise", build = copy + "/build";
  auto installed = testproc::run({PELBRIX_CMAKE, "--install", PELBRIX_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  for (const char* file : {"include/pelbrix/grafix.h", "include/pelbrix/grafmath.h", "include/pelbrix/pc.h",
                           "bin/pelbrix", "bin/palette-chart", "bin/lines", "lib/cmake/pelbrix/pelbrixConfig.cmake",
                           "lib/pkgconfig/pelbrix.pc", "share/man/man1/pelbrix.1",
                           "share/bash-completion/completions/pelbrix", "share/doc/pelbrix/LICENSE"})
    EXPECT_TRUE(testproc::exists(prefix + "/" + file)) << file;
  std::filesystem::copy(PELBRIX_SOURCE_DIR "/template", copy, std::filesystem::copy_options::recursive);

  auto configured = testproc::run({PELBRIX_CMAKE, "-S", copy, "-B", build, "-G", PELBRIX_GENERATOR,
                                   "-DCMAKE_CXX_COMPILER=" PELBRIX_CXX, "-DCMAKE_PREFIX_PATH=" + prefix});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  auto built = testproc::run({PELBRIX_CMAKE, "--build", build});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  ExpectSunrise(build + "/sunrise", dir);

  testproc::Options pkg_config;
  pkg_config.env = {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"};
  auto made = testproc::run({PELBRIX_MAKE, "-C", copy, "CXX=" PELBRIX_CXX}, pkg_config);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  ExpectSunrise(copy + "/sunrise", dir);

  // Headers by their short names work installed too, as they do in the tree.
  auto flags = testproc::run({PELBRIX_PKG_CONFIG, "--cflags", "pelbrix"}, pkg_config);
  ASSERT_EQ(flags.status, 0) << flags.err;
  std::vector<std::string> compile{PELBRIX_CXX, "-fsyntax-only", "-x", "c++", "-"};
  std::istringstream words(flags.out);
  for (std::string word; words >> word;) compile.push_back(word);
  testproc::Options source;
  source.stdin_text = "#include \"grafix.h\"\n#include <pelbrix/pc.h>\nint main() { return 0; }\n";
  auto compiled = testproc::run(compile, source);
  EXPECT_EQ(compiled.status, 0) << compiled.err;

  // The installed demo runs too, with the same options.
  auto demo = testproc::run({prefix + "/bin/pelbrix", "--video", "none", "--keys", "1s a 1s <esc>"});
  EXPECT_EQ(demo.status, 0) << demo.err;
}

}  // namespace
