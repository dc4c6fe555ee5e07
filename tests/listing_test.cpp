// listing_test.cpp -- a program written as in the period (period_listing.cpp), run headless by a
// key script: its screen and what it prints show that each service and port did its part.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "font/font8x8.h"
#include "machine.h"
#include "process.h"
#include "shot.h"

namespace {

TEST(PeriodListing, PaletteCycleTitleMouseBoxKeyAndTime) {
  testproc::TempDir dir;
  std::string shot = dir / "listing.png";
  auto r = testproc::run({PERIOD_LISTING, "--video", "none", "--keys",
                          "100ms mouse:100,150 200ms press:left 100ms release:left 500ms shot:" + shot + " 100ms a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  unsigned key = 0;
  long ticks = 0;
  int turns = 0, boxes = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "key %X after %ld ticks, %d turns, %d boxes", &key, &ticks, &turns, &boxes), 4) << r.out;
  EXPECT_EQ(key, 0x1E61u);  // the scan code of A, and 'a'
  EXPECT_EQ(ticks, 18);     // 1 s and a frame at 18.2 ticks a second
  EXPECT_NEAR(turns, 71, 1);  // one a retrace
  EXPECT_EQ(boxes, 1);

  testshot::Shot screen = testshot::read(shot);
  ASSERT_FALSE(screen.pixels.empty());
  for (int x = 0; x < 320; ++x) ASSERT_EQ(screen.at(x, 100), 1 + x * 63 / 320) << x;
  // The box where the button went down: the mouse moved after the program reset the driver.
  for (int y = 148; y <= 152; ++y)
    for (int x = 98; x <= 102; ++x) ASSERT_EQ(screen.at(x, y), 254) << x << ", " << y;
  EXPECT_EQ(screen.at(97, 150), 1 + 97 * 63 / 320);
  EXPECT_EQ(std::vector<int>(screen.colour(254), screen.colour(254) + 3), (std::vector<int>{255, 255, 0}));
  EXPECT_EQ(std::vector<int>(screen.colour(255), screen.colour(255) + 3), (std::vector<int>{255, 255, 255}));
  // "PERIOD LISTING" from column 13 of row 1, in 255 on 0.
  const char* title = "PERIOD LISTING";
  for (int i = 0; title[i]; ++i)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        int expected = pc::font8x8[static_cast<Byte>(title[i])][y] & (0x80 >> x) ? 255 : 0;
        ASSERT_EQ(screen.at((13 + i) * 8 + x, 8 + y), expected) << title[i];
      }
  // Colours 1..63 are the red ramp turned some steps on: colour i is ramp entry (i - 1 + k) mod 63.
  int k = 0;
  while (k < 63 && pc::dac_to_8bit(static_cast<Byte>(k)) != screen.colour(1)[0]) ++k;
  ASSERT_LT(k, 63);
  EXPECT_GT(k, 0);
  for (int i = 1; i < 64; ++i) {
    EXPECT_EQ(screen.colour(i)[0], pc::dac_to_8bit(static_cast<Byte>((i - 1 + k) % 63))) << i;
    EXPECT_EQ(screen.colour(i)[1], 0) << i;
  }
}

}  // namespace
