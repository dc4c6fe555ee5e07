// demo_test.cpp -- the demo's generator, walk, palettes and fade; and whole runs in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "machine.h"
#include "pelbrix.h"
#include "script.h"

namespace {

using pelbrix::PalArray;

// Each test gets a fresh machine, but PalArray and the generator's state are globals that outlive
// it, so SetUp resets both and no test depends on the ones before it.
class DemoTest : public ::testing::Test {
 protected:
  pc::Machine machine;
  // Declared after the machine it refers to, so it is destroyed first.
  pc::Attach attach{machine};
  PaletteRegister pal{};

  void SetUp() override {
    pelbrix::srand(1);
    std::memset(PalArray, 0, sizeof PalArray);
  }
};

TEST_F(DemoTest, RawDrawsFromTheFixedSeed) {
  // The first value can be checked by hand: from seed 1 the state becomes 22695477 + 1, and
  // 22695478 >> 16 is 346.
  for (int expected : {346, 130, 10982, 1090, 11656, 7117}) EXPECT_EQ(pelbrix::rand(), expected);
}

TEST_F(DemoTest, RandomScalesBy32767SoTheTopValueNeedsTheTopDraw) {
  // A state whose next draw is 32767: bits 16..30 all set after the step.
  struct Case {
    std::uint32_t state_after;
    // The result is draw * num / 32767, cut to an integer, so num itself comes out only for a draw
    // of 32767. For num 10, a draw of 32766 gives 9.9997, so 9; for num 2, 16383 still gives 0 and
    // 16384 gives 1.
    int16_t num, expected;
  } cases[] = {{0x7FFF0000u, 10, 10}, {0x7FFF0000u, 2, 2}, {0x7FFE0000u, 10, 9},
               {0x3FFF0000u, 2, 0},   {0x40000000u, 2, 1}, {0x00000000u, 10, 0}};
  for (const Case& c : cases) {
    // Invert the step so that the next draw lands on state_after: state = (after - 1) / 22695477.
    std::uint32_t inverse = 22695477u;  // becomes its inverse modulo 2^32 by Newton's steps
    // An odd number is its own inverse modulo 8, so the start has 3 correct low bits. Each step
    // doubles them (6, 12, 24, 48), which covers 32 bits within the five steps; unsigned
    // wrap-around does the modulo.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 22695477u * inverse;
    pelbrix::srand((c.state_after - 1u) * inverse);
    EXPECT_EQ(pelbrix::random(c.num), c.expected) << std::hex << c.state_after;
  }
}

TEST_F(DemoTest, FirstStepsOfTheWalk) {
  InitGraphics(PalArray);
  // Seeded again so that the walk begins with the first draw, whatever InitGraphics did.
  pelbrix::srand(1);
  int16_t x = 160, y = 100, c = 128;
  // State after each step; the pixel is plotted at the new position in the new colour. The
  // repeated third row is a step that stays where it is.
  struct Pixel {
    int x, y, c;
  } expected[] = {{160, 100, 128}, {161, 101, 128}, {162, 102, 128}, {162, 102, 128},
                  {161, 101, 129}, {161, 102, 129}, {160, 103, 130}};
  for (const Pixel& p : expected) {
    pelbrix::Step(&x, &y, &c);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
    EXPECT_EQ(c, p.c);
    EXPECT_EQ(machine.vga.memory[p.y * 320 + p.x], p.c);
  }
}

TEST_F(DemoTest, WalkerAtTheEdgeStaysJustOffTheScreenAndColourWrapsToZero) {
  // 320 and 200 are one past the last column and row, the furthest the walker may go. A pixel
  // written at column 320 would land at column 0 of the next row, so memory must stay unchanged
  // there.
  InitGraphics(PalArray);
  int16_t x = 320, y = 200, c = 255;
  bool wrapped = false, drew_off_screen = false;
  for (int i = 0; i < 200; ++i) {
    auto before = machine.vga.memory;
    // Put back to the top each time, so every step tests the wrap: the colour either stays at 255
    // or goes to 0.
    c = 255;
    pelbrix::Step(&x, &y, &c);
    EXPECT_TRUE(c == 255 || c == 0) << c;
    wrapped |= c == 0;
    EXPECT_LE(x, 320);
    EXPECT_LE(y, 200);
    if (x == 320 || y == 200) drew_off_screen |= machine.vga.memory != before;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_FALSE(drew_off_screen);
}

TEST_F(DemoTest, MirroredBlueRamp) {
  pelbrix::InitPalette3(pal);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(std::memcmp(&pal[i], &pal[255 - i], 3), 0) << i;
  EXPECT_EQ(pal[127].Red, 31);
  EXPECT_EQ(pal[127].Grn, 42);
  EXPECT_EQ(pal[127].Blu, 63);
  // The components are unsigned, so a sum of 0 means all three are 0.
  for (int i : {0, 1, 254, 255}) EXPECT_EQ(pal[i].Red + pal[i].Grn + pal[i].Blu, 0) << i;
}

TEST_F(DemoTest, ColourWheelRunsBlueGreenRedBlue) {
  pelbrix::InitPaletteRGB(pal);
  auto is = [&](int i, int r, int g, int b) { return pal[i].Red == r && pal[i].Grn == g && pal[i].Blu == b; };
  EXPECT_TRUE(is(0, 0, 0, 63));
  EXPECT_TRUE(is(1, 0, 0, 63));
  EXPECT_TRUE(is(85, 0, 63, 0));
  EXPECT_TRUE(is(86, 0, 63, 0));
  EXPECT_TRUE(is(170, 63, 0, 0));
  EXPECT_TRUE(is(171, 63, 0, 0));
  EXPECT_TRUE(is(255, 0, 0, 63));
  // Both ramps cover 63 levels in the 84 steps from entry 1 to 85, 0.75 an entry, but round
  // differently. At entry 4 green's 2.25 gives 2 and blue's 60.75 gives 60, so the two do not
  // always add up to 63.
  const int up[] = {0, 1, 2, 2, 3, 4};
  const int down[] = {63, 62, 61, 60, 60};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pal[i + 1].Grn, up[i]) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pal[i + 1].Blu, down[i]) << i;
}

TEST_F(DemoTest, ReverseTwiceGivesTheTableBack) {
  pelbrix::InitPaletteRGB(pal);
  PaletteRegister start;
  std::memcpy(start, pal, sizeof pal);
  pelbrix::ReversePalette(pal);
  EXPECT_EQ(std::memcmp(&pal[0], &start[255], 3), 0);
  EXPECT_EQ(std::memcmp(&pal[200], &start[55], 3), 0);
  pelbrix::ReversePalette(pal);
  EXPECT_EQ(std::memcmp(pal, start, sizeof pal), 0);
}

// The number of passes follows the largest component in the table: 0 takes 1 retrace and 63 takes
// 64. The clock's next retrace number serves as the counter.
TEST_F(DemoTest, FadeTakesOnePassPerLevelPlusOne) {
  InitGraphics(pal);
  auto retraces = [&] { return machine.clock.next_retrace; };
  std::memset(pal, 0, sizeof pal);
  auto start = retraces();
  pelbrix::FadeOut(pal);
  EXPECT_EQ(retraces() - start, 1);  // an all-black table: one wait, one load
  pelbrix::InitPalette3(pal);       // largest component 63
  start = retraces();
  pelbrix::FadeOut(pal);
  EXPECT_EQ(retraces() - start, 64);
  for (Byte b : machine.vga.dac) ASSERT_EQ(b, 0);
}

// Keeps the DAC of every retrace of a run.
struct DacLog : pc::FrontEnd {
  std::vector<std::array<Byte, 768>> dacs;
  std::string printed;
  void retrace(const pc::View& view, pc::Input&) override {
    // Text mode frames are left out, so the log's first entry is the first graphics retrace.
    if (!view.graphics()) return;
    dacs.emplace_back();
    std::memcpy(dacs.back().data(), view.dac(), 768);
  }
  void text(const pc::View&, std::string_view s) override { printed += s; }
};

// Runs the demo's main on this machine with a key script; returns the exit status.
int RunDemo(pc::Machine& machine, const std::string& script) {
  std::vector<host::ScriptItem> items;
  EXPECT_FALSE(host::parse_script(script, items));
  machine.attach(std::make_unique<host::ScriptPlayer>(items, nullptr));
  testing::internal::CaptureStdout();
  // Stays -1 if main returns without throwing Exit, which tells that apart from an exit with
  // status 0.
  int status = -1;
  try {
    pelbrix::main();
  } catch (const pc::Exit& e) {
    status = e.status;
  }
  testing::internal::GetCapturedStdout();
  return status;
}

// Whether a DAC shows `table` rotated by some number of entries.
bool IsRotationOf(const std::array<Byte, 768>& dac, const RGB* table) {
  // Tries every offset; n = 0 counts too, so the unrotated table is accepted.
  for (int n = 0; n < 256; ++n) {
    bool same = true;
    for (int i = 0; i < 256 && same; ++i) same = std::memcmp(&dac[i * 3], &table[(i + n) % 256], 3) == 0;
    if (same) return true;
  }
  return false;
}

TEST_F(DemoTest, AKeyThatEndsTheWalkIsNotAHotKey) {
  auto& log = machine.attach(std::make_unique<DacLog>());
  EXPECT_EQ(RunDemo(machine, "500ms 2 500ms <esc>"), 0);
  EXPECT_EQ(log.printed, "PELBRIX - a random walk in 256 colours\nMade with the grafix graphics kernel\n");
  pelbrix::InitPalette3(pal);
  // Every frame until the fade shows the blue ramp, rotated; the "2" loaded nothing.
  std::size_t cycling = 0;
  for (const auto& dac : log.dacs) {
    // Skips the leading frames that equal the first one, before the rotation starts. Once counting
    // has begun, a frame that comes round to that same picture is counted.
    if (dac == log.dacs.front() && cycling == 0) continue;
    // The first frame that is no rotation ends the count: the fade, or another palette if the "2"
    // had loaded one.
    if (!IsRotationOf(dac, pal)) break;
    ++cycling;
  }
  // At about 70 retraces a second, 500 ms is some 35 frames.
  EXPECT_GT(cycling, 30u);  // about half a second of rotation at one entry per frame
}

TEST_F(DemoTest, TwoAfterFourKeepsTheWheelInTheLastFourEntries) {
  auto& log = machine.attach(std::make_unique<DacLog>());
  EXPECT_EQ(RunDemo(machine, "200ms a 300ms 4 300ms 2 300ms <esc>"), 0);
  PaletteRegister wheel, ramps;
  pelbrix::InitPaletteRGB(wheel);
  InitPalette2(ramps);
  std::set<std::array<Byte, 3>> wheel_colours;
  for (const RGB& e : wheel) wheel_colours.insert({e.Red, e.Grn, e.Blu});
  // The first frame after "2": the ramps rotated once, and entries 251..254 from the wheel.
  auto after = std::find_if(log.dacs.begin(), log.dacs.end(), [&](const auto& dac) {
    return std::memcmp(dac.data(), &ramps[1], 251 * 3) == 0;
  });
  ASSERT_NE(after, log.dacs.end());
  for (int i = 251; i < 255; ++i) {
    std::array<Byte, 3> colour = {(*after)[i * 3], (*after)[i * 3 + 1], (*after)[i * 3 + 2]};
    // Any wheel colour will do, so the test does not depend on how far the wheel had turned.
    EXPECT_TRUE(wheel_colours.count(colour)) << i;
  }
}

TEST_F(DemoTest, PalettesFlowOneEntryPerFrame) {
  auto& log = machine.attach(std::make_unique<DacLog>());
  EXPECT_EQ(RunDemo(machine, "200ms a 300ms 1 300ms <esc>"), 0);
  PaletteRegister grey;
  InitPalette(grey);
  // Finds the frame one rotation after the load; n frames later entry 0 must show grey[n + 1]. The
  // 300 ms before <esc> hold about 21 frames, enough for the nine checked.
  auto first = std::find_if(log.dacs.begin(), log.dacs.end(), [&](const auto& dac) {
    return std::memcmp(dac.data(), &grey[1], 255 * 3) == 0;
  });
  ASSERT_NE(first, log.dacs.end());
  for (int n = 1; n < 10; ++n) {
    const auto& dac = *(first + n);
    EXPECT_EQ(std::memcmp(dac.data(), &grey[n + 1], 3), 0) << n;
  }
}

}  // namespace
