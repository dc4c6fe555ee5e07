// grafix_draw_test.cpp -- lines: their pixels, their direction, clipping and far-off end points.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graphics_fixture.h"

namespace {

using Point = std::pair<int, int>;
using Points = std::set<Point>;

class DrawTest : public GraphicsTest {
 protected:
  // The pixels that hold colour 9 after drawing the line on a cleared screen.
  Points Drawn(int x1, int y1, int x2, int y2) {
    machine.vga.memory.fill(0);
    Draw(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2), 9);
    Points drawn;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (machine.vga.memory[y * 320 + x] == 9) drawn.insert({x, y});
    for (int i = pc::screen_bytes; i < 65536; ++i) EXPECT_EQ(machine.vga.memory[i], 0) << "off the screen at " << i;
    return drawn;
  }
};

// The on-screen pixels of a line by the closed form of the walk: after k of the L steps along the
// long axis the short coordinate has moved ceil((k * S - ceil(L / 2)) / L) of its S steps; a
// line of L < 2 is its two end points. Exact in 64 bits for any 16-bit end points.
Points Expected(int x1, int y1, int x2, int y2) {
  std::int64_t dx = x2 - x1, dy = y2 - y1;
  bool x_long = std::abs(dy) < std::abs(dx);
  std::int64_t L = x_long ? std::abs(dx) : std::abs(dy), S = x_long ? std::abs(dy) : std::abs(dx);
  int long_step = (x_long ? dx : dy) < 0 ? -1 : 1, short_step = (x_long ? dy : dx) < 0 ? -1 : 1;
  auto ceil_div = [](std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
  Points points;
  auto add = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) points.insert({int(x), int(y)});
  };
  add(x2, y2);
  if (L < 2) {
    add(x1, y1);
    return points;
  }
  for (std::int64_t k = 0; k <= L; ++k) {
    std::int64_t along = k * long_step, across = ceil_div(k * S - (L + 1) / 2, L) * short_step;
    if (x_long) add(x1 + along, y1 + across);
    else add(x1 + across, y1 + along);
  }
  return points;
}

struct LineCase {
  int x1, y1, x2, y2;
  std::vector<Point> pixels;  // from the start to the end
};

TEST_F(DrawTest, LinesCoverTheirPixelsWithTheRoundingTowardsTheStart) {
  const LineCase cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
      {2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {1, 1}, {0, 0}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 1}, {0, 0}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {0, 0, 8, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}}},
      // The accumulator equals LgDelta from (97, 57) to (97, 58): x does not step there.
      {100, 50, 96, 59,
       {{100, 50}, {100, 51}, {99, 52}, {99, 53}, {98, 54}, {98, 55}, {97, 56}, {97, 57}, {97, 58}, {96, 59}}},
      {10, 10, 5, 12, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 11}, {5, 12}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
      {0, 0, 1, 1, {{0, 0}, {1, 1}}},
      {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
      {7, 4, 7, 4, {{7, 4}}},
      {0, 0, 7, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
      {4, 3, 4, 0, {{4, 3}, {4, 2}, {4, 1}, {4, 0}}},
      // Clipped by Plot alone: only the on-screen part shows.
      {-2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {318, 199, 322, 199, {{318, 199}, {319, 199}}},
  };
  for (const LineCase& c : cases) {
    Points expected(c.pixels.begin(), c.pixels.end());
    EXPECT_EQ(Drawn(c.x1, c.y1, c.x2, c.y2), expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    EXPECT_EQ(Expected(c.x1, c.y1, c.x2, c.y2), expected) << "the closed form itself, " << c.x1 << "," << c.y1;
  }
}

// Every line inside the screen: one pixel per step along the long axis, no gaps, both ends, and
// the pixels that the closed form gives.
TEST_F(DrawTest, LinesOnTheScreenHaveOnePixelPerLongStep) {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> column(0, 319), row(0, 199);
  for (int n = 0; n < 300; ++n) {
    int x1 = column(random), y1 = row(random), x2 = column(random), y2 = row(random);
    Points drawn = Drawn(x1, y1, x2, y2);
    std::size_t length = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
    ASSERT_EQ(drawn.size(), length) << x1 << "," << y1 << " to " << x2 << "," << y2;
    EXPECT_TRUE(drawn.count({x1, y1}) && drawn.count({x2, y2}));
    ASSERT_EQ(drawn, Expected(x1, y1, x2, y2)) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

// End points so far apart that 16 bits no longer hold the differences or the accumulator: every
// call ends, writes only on the screen, and shows the part of the true line that crosses it.
TEST_F(DrawTest, FarOffEndPointsStillDrawTheLineThroughTheScreen) {
  const int cases[][4] = {
      {-32768, 100, 32767, 100},       {32767, 100, -32768, 100},      {100, -32768, 100, 32767},
      {-32768, -32768, 32767, 32767},  {32767, -32768, -32768, 32767}, {-32768, -32000, 32767, 30000},
      {-15000, -14990, 15000, 15009},  {20000, 20000, -20000, -19990}, {-32768, -32768, -32768, 32767},
      {-30000, 150, 30000, 50},
  };
  for (const auto& c : cases) {
    Points drawn = Drawn(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(drawn, Expected(c[0], c[1], c[2], c[3])) << c[0] << "," << c[1] << " to " << c[2] << "," << c[3];
  }
  EXPECT_EQ(Drawn(-32768, 100, 32767, 100).size(), 320u);
  EXPECT_EQ(Drawn(-32768, -32768, 32767, 32767).size(), 200u);
}

TEST_F(DrawTest, LinesWhollyOffTheScreenChangeNothing) {
  for (const auto& c : {std::array{-50, -50, -1, -10}, std::array{320, 0, 400, 199}, std::array{0, 200, 319, 32767},
                        std::array{-32768, -1, 32767, -1}})
    EXPECT_TRUE(Drawn(c[0], c[1], c[2], c[3]).empty());
}

TEST(Swap, ExchangesAndLeavesOneIntegerAlone) {
  int16_t a = -7, b = 32767;
  Swap(&a, &b);
  EXPECT_EQ(a, 32767);
  EXPECT_EQ(b, -7);
  Swap(&a, &a);
  EXPECT_EQ(a, 32767);
}

}  // namespace
