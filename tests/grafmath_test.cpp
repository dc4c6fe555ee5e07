// grafmath_test.cpp -- the numeric helpers against their exact results, wraps and domain edges.
#include "grafmath.h"
#include "grafmath_const.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

namespace {

const float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Ported programs depend on these very bits, not on the doubles nearest to the exact quantities.
TEST(GrafmathConstants, AreTheStoredDoublesBitForBit) {
  EXPECT_EQ(std::bit_cast<uint64_t>(DegToRad), 0x3F91DF46A2529D3Au);
  EXPECT_EQ(std::bit_cast<uint64_t>(RadToDeg), 0x404CA5DC1A63C1F5u);
  EXPECT_EQ(std::bit_cast<uint64_t>(Ln10), 0x40026BB1BBB5551Fu);
}

struct RealToInt {
  float x;
  int16_t Expected;
};

TEST(Round, AddsOneHalfAndTruncatesTowardZero) {
  const RealToInt Cases[] = {
      {0.0f, 0},   {0.5f, 1},   {2.4999f, 2}, {2.5f, 3},   {63.0f, 63},
      // The largest float below one half: a sum rounded to single precision would reach 1.0.
      {0.49999997f, 0},
      // Truncation moves negative sums toward zero.
      {-0.3f, 0},  {-0.5f, 0},  {-0.7f, 0},   {-1.0f, 0},  {-1.2f, 0},
      {-1.5f, -1}, {-1.7f, -1}, {-2.0f, -1},  {-2.5f, -2},
      // Whole numbers outside 16 bits wrap.
      {32767.5f, -32768}, {65535.5f, 0}, {1000000.0f, 16960},
  };
  for (const RealToInt& c : Cases) EXPECT_EQ(Round(c.x), c.Expected) << "Round(" << c.x << ")";
}

TEST(Trunc, TruncatesTowardZeroAndWraps) {
  const RealToInt Cases[] = {
      {1.7f, 1},          {-1.7f, -1},     {-0.3f, 0},          {32767.9f, 32767},
      {32768.0f, -32768}, {65536.0f, 0},   {-32769.0f, 32767},  {70000.9f, 4464},
      {40000.0f, -25536},
  };
  for (const RealToInt& c : Cases) EXPECT_EQ(Trunc(c.x), c.Expected) << "Trunc(" << c.x << ")";
}

// The seven-hue ramp converts k * 1.8 (the double 1.8, the product stored as float) to components.
TEST(Round, GivesTheRampComponents) {
  const int16_t Expected[36] = {0,  2,  4,  5,  7,  9,  11, 13, 14, 16, 18, 20,
                                22, 23, 25, 27, 29, 31, 32, 34, 36, 38, 40, 41,
                                43, 45, 47, 49, 50, 52, 54, 56, 58, 59, 61, 63};
  for (int k = 0; k < 36; ++k) {
    float Product = static_cast<float>(static_cast<long double>(k) * 1.8);
    EXPECT_EQ(Round(Product), Expected[k]) << "k = " << k;
  }
}

TEST(SqrFP, SquaresReals) {
  EXPECT_EQ(SqrFP(3.0f), 9.0f);
  EXPECT_EQ(SqrFP(-1.5f), 2.25f);
}

TEST(Radians, ConvertsByTheStoredFactors) {
  EXPECT_EQ(Radians(180.0f), 3.1415927f);
  EXPECT_EQ(Degrees(1.0f), static_cast<float>(57.2957795130823));
}

TEST(CosDSinD, GiveTheValuesAtRightAngles) {
  EXPECT_EQ(CosD(0.0f), 1.0f);
  EXPECT_EQ(SinD(0.0f), 0.0f);
  EXPECT_EQ(SinD(90.0f), 1.0f);
  EXPECT_EQ(CosD(180.0f), -1.0f);
  EXPECT_EQ(SinD(30.0f), 0.5f);
  EXPECT_EQ(CosD(60.0f), 0.5f);
}

// Near a zero of cos or sin the result is the distance of the radian value from it, so these pin
// that value to the one double it must be: 90 degrees to 1.570796326794897 and 180 degrees to
// 3.141592653589794, two units in the last place above pi. Both lie past the zero because the
// stored factor lies above pi/180; a radian value rounded to single precision first would give
// about -4.4e-8 instead.
TEST(CosDSinD, HandTheRadianValueOnInDoublePrecision) {
  EXPECT_LT(CosD(90.0f), 0.0f);
  EXPECT_FLOAT_EQ(CosD(90.0f), static_cast<float>(std::cos(1.570796326794897)));
  EXPECT_NEAR(CosD(90.0f), -3.8e-16, 0.05e-16);
  EXPECT_LT(SinD(180.0f), 0.0f);
  EXPECT_FLOAT_EQ(SinD(180.0f), static_cast<float>(std::sin(3.141592653589794)));
  EXPECT_NEAR(SinD(180.0f), -7.7e-16, 0.05e-16);
}

TEST(Power, MultipliesInSinglePrecisionPassByPass) {
  struct {
    float Base;
    int16_t Exponent;
    float Expected;
  } const Cases[] = {
      {2.0f, 10, 1024.0f}, {-2.0f, 3, -8.0f}, {0.0f, 0, 1.0f},
      {2.0f, -1, 1.0f},    {0.0f, 5, 0.0f},   {2.0f, -32768, 1.0f},
      // Rounded every pass; the correctly rounded power would be 2.593743085861206.
      {1.1f, 10, 2.593742847442627f},
      // The largest Exponent still ends, after exactly 32767 passes.
      {1.0f, 32767, 1.0f}, {-1.0f, 32767, -1.0f},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(Power(c.Base, c.Exponent), c.Expected)
        << "Power(" << c.Base << ", " << c.Exponent << ")";
  }
}

// Through the stored ln 10 the extended results lie just below 1 and 3; as floats they are exact.
TEST(LogExp10, AreExactAtWholePowersOfTen) {
  EXPECT_EQ(Log(1.0f), 0.0f);
  EXPECT_EQ(Log(10.0f), 1.0f);
  EXPECT_EQ(Log(1000.0f), 3.0f);
  EXPECT_EQ(Exp10(0.0f), 1.0f);
  EXPECT_EQ(Exp10(2.0f), 100.0f);
}

// The edges of Log, Exp10, CosD and SinD, with what they write on the real standard-error stream
// and leave in errno. Results beyond the float range come back as infinities.
TEST(DomainEdges, ReportOnStandardErrorAndInErrno) {
  const int Untouched = 12345;
  const float CosLimit = 5.1607450855407616e17f;  // the radian value reaches 2^53 here
  struct {
    const char* Name;
    float (*Function)(float);
    float x;
    const char* Line;
    int Errno;
    float Expected;
  } const Cases[] = {
      {"Log", Log, -1.0f, "log: DOMAIN error\n", 33, NaN},
      {"Log", Log, -Inf, "log: DOMAIN error\n", 33, NaN},
      {"Log", Log, 0.0f, "log: SING error\n", 33, -Inf},
      {"Log", Log, -0.0f, "log: SING error\n", 33, -Inf},
      {"Log", Log, Inf, "log: OVERFLOW error\n", 34, Inf},
      {"Log", Log, 1.0e-45f, "", Untouched, -44.85347f},
      {"Exp10", Exp10, 308.2545166015625f, "exp: OVERFLOW error\n", 34, Inf},
      {"Exp10", Exp10, Inf, "exp: OVERFLOW error\n", 34, Inf},
      {"Exp10", Exp10, std::nextafter(308.2545166015625f, 0.0f), "", Untouched, Inf},
      {"Exp10", Exp10, -307.6524963378906f, "", Untouched, 0.0f},
      {"Exp10", Exp10, -Inf, "", Untouched, 0.0f},
      {"CosD", CosD, CosLimit, "", Untouched, NaN},
      {"CosD", CosD, -CosLimit, "", Untouched, NaN},
      {"CosD", CosD, Inf, "", Untouched, NaN},
      {"SinD", SinD, CosLimit, "", Untouched, NaN},
      {"SinD", SinD, -Inf, "", Untouched, NaN},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(std::string(c.Name) + "(" + std::to_string(c.x) + ")");
    errno = Untouched;
    testing::internal::CaptureStderr();
    float Result = c.Function(c.x);
    int Errno = errno;
    std::string Line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Line, c.Line);
    EXPECT_EQ(Errno, c.Errno);
    EXPECT_THAT(Result, testing::NanSensitiveFloatEq(c.Expected));
  }
  // Just inside the limit the platform's cosine and sine still answer.
  EXPECT_FALSE(std::isnan(CosD(std::nextafter(CosLimit, 0.0f))));
  EXPECT_FALSE(std::isnan(SinD(std::nextafter(-CosLimit, 0.0f))));
}

TEST(Sign, GivesMinusOneZeroOrOne) {
  EXPECT_EQ(Sign(-3.5f), -1.0f);
  EXPECT_EQ(Sign(1.0e-30f), 1.0f);
  EXPECT_EQ(Sign(-Inf), -1.0f);
  EXPECT_EQ(Sign(Inf), 1.0f);
  // Both zeros give +0.0.
  EXPECT_EQ(std::bit_cast<uint32_t>(Sign(0.0f)), 0u);
  EXPECT_EQ(std::bit_cast<uint32_t>(Sign(-0.0f)), 0u);
}

TEST(IntSign, GivesMinusOneZeroOrOne) {
  EXPECT_EQ(IntSign(-32768), -1);
  EXPECT_EQ(IntSign(-1), -1);
  EXPECT_EQ(IntSign(0), 0);
  EXPECT_EQ(IntSign(1), 1);
  EXPECT_EQ(IntSign(32767), 1);
}

TEST(Sqr, WrapsTheProductTo16Bits) {
  const int16_t Cases[][2] = {{181, 32761}, {182, -32412}, {256, 0},
                              {-3, 9},      {32767, 1},    {-32768, 0}};
  for (const auto& c : Cases) EXPECT_EQ(Sqr(c[0]), c[1]) << "Sqr(" << c[0] << ")";
}

TEST(IntPower, WrapsEveryProductTo16Bits) {
  const int16_t Cases[][3] = {
      {2, 0, 1},    {0, 0, 1},       {2, 10, 1024},  {3, 10, -6487}, {-3, 3, -27},
      {-1, 7, -1},  {2, 15, -32768}, {2, 16, 0},     {10, 5, -31072},
      // The largest Exponent ends.
      {-1, 32767, -1},
      // A negative Exponent is outside the defined range; it gives 1, as zero passes do.
      {2, -1, 1},   {0, -32768, 1},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(IntPower(c[0], c[1]), c[2]) << "IntPower(" << c[0] << ", " << c[1] << ")";
  }
}

TEST(IntSqrt, GivesTheNearestIntegerOverTheWholeRange) {
  const int16_t Small[][2] = {{0, 0},  {1, 1},  {2, 1},  {3, 2},  {4, 2},  {5, 2},
                              {6, 2},  {7, 3},  {8, 3},  {9, 3},  {12, 3}, {13, 4}};
  for (const auto& c : Small) EXPECT_EQ(IntSqrt(c[0]), c[1]) << "IntSqrt(" << c[0] << ")";
  // Whole numbers never lie halfway between squares, so rounding the double root is exact.
  // The top of the range needs FirstSqrt = 182, whose correction 32943 exceeds 16 bits.
  for (int x = 0; x <= 32767; ++x) {
    int16_t Nearest = static_cast<int16_t>(std::lround(std::sqrt(static_cast<double>(x))));
    ASSERT_EQ(IntSqrt(static_cast<int16_t>(x)), Nearest) << "IntSqrt(" << x << ")";
  }
}

TEST(IntSqrt, GivesMinusOneForNegatives) {
  for (int x = -32768; x < 0; ++x) {
    ASSERT_EQ(IntSqrt(static_cast<int16_t>(x)), -1) << "IntSqrt(" << x << ")";
  }
}

}  // namespace
