#include "runtime/fast_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ruvo {
namespace {

// The error of `actual` in units of 2^-52 of the exact value (the C library's sin and cos,
// which are correct to within one unit in the last place).
double relativeUnits(double actual, double expected) {
  if (actual == expected) return 0.0;
  return std::fabs(actual - expected) / (std::fabs(expected) * 0x1p-52);
}

struct ArgumentRange {
  const char* use;
  double low, high;
};

// The arguments the devices pass, and the rest of the reduced range.
constexpr ArgumentRange kRanges[] = {
    {"filter designs: 2 pi f / 44100", 0.0, 3.1415927},
    {"state variable filter: pi f / 88200", 0.0, 1.5707964},
    {"LFO and chorus phases", 0.0, 5000.0},
    {"synth oscillator phase x 2 x 3.14", 0.0, 2.0e6},
    {"long-running phases", 2.0e6, kFastTrigLimit},
    {"negative", -kFastTrigLimit, 0.0},
    {"small", 1e-9, 1e-3},
};

TEST(FastTrig, MatchesTheLibraryOverTheDevicesRanges) {
  std::mt19937_64 generator(7);
  for (const ArgumentRange& range : kRanges) {
    std::uniform_real_distribution<double> draw(range.low, range.high);
    double worstSine = 0.0, worstCosine = 0.0;
    for (int i = 0; i < 200000; ++i) {
      const double x = draw(generator);
      worstSine = std::fmax(worstSine, relativeUnits(fastSine(x), std::sin(x)));
      worstCosine = std::fmax(worstCosine, relativeUnits(fastCosine(x), std::cos(x)));
    }
    // Measured: at most 1.25 units. 4 units is a relative error of 8.9e-16.
    EXPECT_LE(worstSine, 4.0) << range.use;
    EXPECT_LE(worstCosine, 4.0) << range.use;
  }
}

// Near the zeros the reduced argument is nearly all cancellation: the result must keep its
// relative accuracy there, not just an absolute one.
TEST(FastTrig, KeepsRelativeAccuracyNearZeros) {
  double worst = 0.0;
  for (double k = 1.0; k < 3.0e7; k = std::floor(k * 1.37) + 1.0) {
    const double nearSineZero = k * M_PI;
    const double nearCosineZero = k * M_PI + M_PI / 2;
    for (const double x : {nearSineZero, std::nextafter(nearSineZero, 0.0), -nearSineZero}) {
      worst = std::fmax(worst, relativeUnits(fastSine(x), std::sin(x)));
    }
    for (const double x : {nearCosineZero, std::nextafter(nearCosineZero, 0.0), -nearCosineZero}) {
      worst = std::fmax(worst, relativeUnits(fastCosine(x), std::cos(x)));
    }
  }
  EXPECT_LE(worst, 4.0);
}

TEST(FastTrig, ExactPoints) {
  EXPECT_EQ(fastSine(0.0), 0.0);
  EXPECT_EQ(fastCosine(0.0), 1.0);
  EXPECT_EQ(fastCosine(-0.0), 1.0);
  EXPECT_EQ(fastSine(1e-300), 1e-300);
  EXPECT_EQ(fastSine(M_PI / 2), 1.0);
  EXPECT_EQ(fastCosine(M_PI), -1.0);
}

// Beyond the limit the reduction would lose accuracy; the runtime's functions answer instead.
TEST(FastTrig, OutsideTheRangeTheRuntimeAnswers) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {kFastTrigLimit, -kFastTrigLimit, 3.0e9, -1e300}) {
    EXPECT_EQ(fastSine(x), sine(x)) << x;
    EXPECT_EQ(fastCosine(x), cosine(x)) << x;
  }
  for (const double x : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(fastSine(x))) << x;
    EXPECT_TRUE(std::isnan(fastCosine(x))) << x;
  }
}

}  // namespace
}  // namespace ruvo
