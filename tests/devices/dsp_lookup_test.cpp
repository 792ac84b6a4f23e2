/*
 * Checks the engine's wave and curve lookups against tables built once for the whole suite. Wave
 * tables hold 2048 entries per cycle. A table lookup scales the phase to an index, wraps it by
 * masking, blends linearly toward the next entry and adds a 1e-24 guard. The square wave is
 * computed from the phase alone. Curve results are checked as exact fractions of 65535 for a
 * 16-bit shape and a position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "devices/dsp.h"
#include "music/tables.h"

namespace ruvo {
namespace {

class LookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Tables are built only while noiseTable is still null, so a suite run after another one
    // reuses them.
    if (noiseTable == nullptr) buildEngineTables();
  }
};

TEST_F(LookupTest, SquareIsComputedFromThePhase) {
  struct Case {
    float phase, value;
  };
  // Phase 0.5 already gives -1, and both negative phases give +1: -0.75 and -0.25 are not wrapped
  // into the second half of a cycle.
  const Case cases[] = {{0.25f, 1.0f}, {0.75f, -1.0f}, {-0.75f, 1.0f}, {-0.25f, 1.0f},
                        {0.5f, -1.0f}, {3.1f, 1.0f},   {7.9f, -1.0f}};
  for (const Case& c : cases) EXPECT_EQ(waveLookup(kWaveSquare, c.phase), c.value) << c.phase;
}

TEST_F(LookupTest, TableReadAddsTheGuard) {
  // Both reads expect the entry itself to be zero, so only the guard is left.
  EXPECT_EQ(waveLookup(kWaveSaw, 0.5f), 1e-24f);
  EXPECT_EQ(waveLookup(kWaveSilence, 0.3f), 1e-24f);
}

TEST_F(LookupTest, PhaseWrapsByIndexMasking) {
  for (int32_t wave : {kWaveSine, kWaveSaw, kWaveNoise, kWaveTriangle}) {
    // 1.5 cycles is index 3072; masking to the 2048-entry cycle leaves 1024, the same index as
    // 0.5.
    EXPECT_EQ(waveLookup(wave, 1.5f), waveLookup(wave, 0.5f)) << wave;
    // -0.25 cycles is index -512, which reads entry 1536 with no fraction.
    EXPECT_EQ(waveLookup(wave, -0.25f), waveTables[wave][1536] + 1e-24f) << wave;
  }
}

TEST_F(LookupTest, InterpolatesBetweenEntries) {
  const float* saw = waveTables[kWaveSaw];
  // 100.5/2048 cycles lands halfway between entries 100 and 101.
  const float middle = waveLookup(kWaveSaw, 100.5f / 2048.0f);
  EXPECT_FLOAT_EQ(middle, (saw[100] + saw[101]) / 2.0f);
  // The last entry blends into the first.
  const float* sine = waveTables[kWaveSine];
  EXPECT_FLOAT_EQ(waveLookup(kWaveSine, 2047.25f / 2048.0f),
                  sine[2047] + (sine[0] - sine[2047]) * 0.25f);
}

TEST_F(LookupTest, SmallNegativePhaseExtrapolatesBelowTheFirstEntry) {
  // a = -0.1 truncates to index 0, so the fraction is negative.
  const float* sine = waveTables[kWaveSine];
  const float expected = sine[0] + (sine[1] - sine[0]) * -0.1f;
  EXPECT_NEAR(waveLookup(kWaveSine, -0.1f / 2048.0f), expected, 1e-9);
  // The negative fraction carries the result below zero.
  EXPECT_LT(waveLookup(kWaveSine, -0.1f / 2048.0f), 0.0f);
}

TEST_F(LookupTest, CurveBlendsTheTwoShapes) {
  struct Case {
    uint16_t shape;
    float position;
    uint32_t numerator;  // over 65535
  };
  const Case cases[] = {
      {0, 0.5f, 57342},
      {65280, 0.5f, 10608},
      {0, 0.0f, 65534},
      {65535, 0.0f, 65534},
      {57344, 0.0f, 65533},
      {0, -0.4f / 2048.0f, 65534},
      {0, 1.0f, 0},
      {65535, 1.0f, 0},
      {32768, 1.0f, 0},
      {0, -1.0f / 2048.0f, 0},
      {32768, 2047.5f / 2048.0f, 51},
      {0, 2047.0f / 2048.0f, 94},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(curveLookup(c.shape, c.position), static_cast<float>(c.numerator / 65535.0))
        << c.shape << " at " << c.position;
  }
}

TEST_F(LookupTest, CurveOfNonFinitePositionIsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both infinities and NaN give zero.
  for (float t : {inf, -inf, nan}) EXPECT_EQ(curveLookup(0, t), 0.0f);
}

}  // namespace
}  // namespace ruvo
