/*
 * Pins down the runtime's own math and random functions with fixed cases. It covers floor and
 * ceiling, truncation that keeps only low bits, power, a remainder that takes the dividend's sign,
 * arctangent, steps, easing, interpolation, an integer clamp, and a seeded generator whose first
 * values are fixed.
 */
#include "runtime/math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/random.h"

namespace ruvo {
namespace {

TEST(Math, FloorAndCeilingByTheDoublingRule) {
  const struct {
    double x, floor, ceiling;
  } cases[] = {
      {2.9, 2, 3},         {-0.5, -1, 0},
      {3.0, 3, 3},         {-2.5, -3, -2},
      {135.0, 135, 135},   {135.004, 135, 135},
      {135.006, 135, 136}, {-0.001, -1, 0},
      {0.0, 0, 0},         {1e9 + 0.5, 1e9, 1e9 + 1},
  };
  // 135.004 floors and ceils to 135, but 135.006 ceils to 136: values a little above an integer
  // count as that integer.
  for (const auto& c : cases) {
    EXPECT_EQ(floorValue(c.x), c.floor) << c.x;
    EXPECT_EQ(ceilingValue(c.x), c.ceiling) << c.x;
  }
}

TEST(Math, TruncationTowardZeroKeepsLowBits) {
  EXPECT_EQ(truncateInt(1079.99999), 1079);
  EXPECT_EQ(truncateInt(-2.7), -2);
  EXPECT_EQ(truncateInt(-0.9), 0);
  EXPECT_EQ(truncateByte(300.5), 44);  // low 8 bits of 300
  // -1.5 truncates to -1, whose low eight bits are 255.
  EXPECT_EQ(truncateByte(-1.5), 255);
  EXPECT_EQ(truncateInt(4294967297.0), 1);  // 2^32 + 1: only the low 32 bits survive
  EXPECT_EQ(truncateWide(NAN), INT64_MIN);
}

TEST(Math, PowerRemainderArctangent) {
  EXPECT_EQ(power(0.0, 3.0), 0.0);
  EXPECT_EQ(power(0.0, 0.0), 0.0);  // a itself, not 1
  EXPECT_NEAR(power(2.0, 10.0), 1024.0, 1e-9);
  EXPECT_NEAR(power(9.0, 0.5), 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(remainder(7.5, 2.0), 1.5);
  EXPECT_DOUBLE_EQ(remainder(-7.5, 2.0), -1.5);
  EXPECT_DOUBLE_EQ(remainder(7.5, -2.0), 1.5);
  EXPECT_NEAR(arcTangent(1.0), M_PI / 4, 1e-15);
  EXPECT_NEAR(arcTangent(-1e30), -M_PI / 2, 1e-15);
  EXPECT_EQ(absolute(INT32_C(-5)), 5);
  EXPECT_EQ(absolute(-2.5), 2.5);
}

TEST(Math, Interpolation) {
  EXPECT_EQ(linstep(-1.0f, 0.0f, 2.0f), 0.0f);
  EXPECT_EQ(linstep(3.0f, 0.0f, 2.0f), 1.0f);
  EXPECT_EQ(linstep(5.0f, 5.0f, 7.0f), 0.0f);
  EXPECT_EQ(linstep(6.0f, 5.0f, 7.0f), 0.5f);
  EXPECT_EQ(easeIn(0.0f), 0.0f);
  EXPECT_NEAR(easeIn(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(easeIn(0.5f), 1.0f - std::cos(M_PI / 4), 1e-6);
  EXPECT_EQ(lerpFloat(2.0f, 4.0f, 0.25f), 2.5f);
  const Vec3 v = lerpVec3({0, 10, -4}, {2, 20, 4}, 0.5f);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 15.0f);
  EXPECT_EQ(v.z, 0.0f);
}

TEST(Math, ClampIntLetsLowWin) {
  EXPECT_EQ(clampInt(1030, 0, 1023), 1023);
  EXPECT_EQ(clampInt(-1, 0, 1023), 0);
  EXPECT_EQ(clampInt(500, 0, 1023), 500);
  // With low 10 above high 3, the result is 10: the low bound wins.
  EXPECT_EQ(clampInt(5, 10, 3), 10);
}

TEST(Random, FirstValuesFromStateOne) {
  setRandomSeed(1);
  EXPECT_EQ(nextRandom(), 41);
  // One draw from seed 1 gives 41 and leaves state 2745024. This fixes the generator's step
  // exactly.
  EXPECT_EQ(randomState(), 2745024u);
  for (int expected : {18467, 6334, 26500, 19169}) EXPECT_EQ(nextRandom(), expected);
}

TEST(Random, UnitAndRangeReachBothEnds) {
  // Find seeds whose next draw is 0 and 32767 by stepping the generator itself.
  bool sawZero = false, sawOne = false;
  setRandomSeed(1);
  for (int i = 0; i < 200000 && !(sawZero && sawOne); ++i) {
    // The state is saved before each draw so that a draw giving 0 or 1 can be replayed through
    // randomRange, which must then land exactly on 20 or 1004.
    const uint32_t before = randomState();
    const float u = randomUnit();
    if (u == 0.0f || u == 1.0f) {
      setRandomSeed(before);
      const float r = randomRange(20.0f, 1004.0f);
      EXPECT_EQ(truncateInt(r), u == 0.0f ? 20 : 1004);
      (u == 0.0f ? sawZero : sawOne) = true;
    }
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);
  // Puts the shared generator back to seed 1 for the tests that follow.
  setRandomSeed(1);
}

}  // namespace
}  // namespace ruvo
