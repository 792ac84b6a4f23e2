/*
 * Checks the engine's lookup tables after buildEngineTables: chosen entries of the wave and curve
 * tables, and that the noise wave and noise table are filled from the random generator's draws.
 * The fixture seeds the generator with 1 before each build, so every value is reproducible. It
 * also checks how the noise reader steps, wraps and restarts.
 */
#include "music/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/random.h"

namespace ruvo {
namespace {

class EngineTables : public testing::Test {
 protected:
  void SetUp() override {
    // Seed before building: the noise wave and noise table come from random draws.
    setRandomSeed(1);
    buildEngineTables();
  }
};

TEST_F(EngineTables, WaveShapesAtChosenEntries) {
  struct Case {
    int table, entry;
    float value;
  };
  // The sine's period is 2 x 3.14 (single precision), not 2 pi: entry 1024 is sin(3.14...).
  const float sineHalf = static_cast<float>(std::sin(static_cast<float>(0.5 * double(3.14f) * 2)));
  const Case cases[] = {
      {kWaveSine, 0, 0.0f},
      {kWaveSine, 1024, sineHalf},
      {kWaveSquare, 1023, 1.0f},
      {kWaveSquare, 1024, -1.0f},
      {kWaveSaw, 0, -0.5f},
      {kWaveSaw, 1024, 0.0f},
      {kWaveSaw, 2047, 2047 / 2048.0f - 0.5f},
      {kWaveTriangle, 0, -0.5f},
      {kWaveTriangle, 1024, 0.5f},
      {kWaveTriangle, 1025, 0.5f - 1 / 1024.0f},
      {kWaveTriangle, 1536, 0.0f},
      {kWaveSilence, 700, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(waveTables[c.table][c.entry], c.value) << c.table << "/" << c.entry;
  }
  EXPECT_GT(sineHalf, 0.0f);  // not exactly zero: 3.14 is not pi
}

TEST_F(EngineTables, RandomDrawsLandInWaveNoiseThenNoiseTable) {
  // Reseeding with 1 replays the draws SetUp's build used, so draws[j] is what went into the
  // tables.
  setRandomSeed(1);
  std::vector<int32_t> draws(kWaveTableSize + 4);
  for (int32_t& d : draws) d = nextRandom();
  for (int j : {0, 1, 2047}) {
    // The noise wave takes the first kWaveTableSize draws, each mapped as d / 16383.5 - 1; a draw
    // of 0 gives -1.
    EXPECT_FLOAT_EQ(waveTables[kWaveNoise][j], static_cast<float>(draws[j] / 16383.5 - 1.0)) << j;
  }
  for (int i : {0, 1, 3}) {
    // The noise table continues with the draws after those, scaled by 1 / 32767.
    EXPECT_FLOAT_EQ(noiseTable[i], static_cast<float>(draws[kWaveTableSize + i] / 32767.0)) << i;
  }
}

TEST_F(EngineTables, CurveTablesBlendFastDropAndSlowStart) {
  struct Case {
    int table, entry;
    uint16_t value;
  };
  // Table 1 at entry 1024 is (1 - 0.5^3) x 65535 = 57343.125, truncated to 57343.
  const Case cases[] = {
      {0, 0, 65535},
      {1, 0, 65535},
      {1, 1024, 57343},
      {0, 1024, static_cast<uint16_t>((1.0 - std::sqrt(std::sqrt(0.5))) * 65535.0)},
      {1, 2047, static_cast<uint16_t>((1.0 - std::pow(2047 / 2048.0, 3)) * 65535.0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(curveTables[c.table][c.entry], c.value) << c.table << "/" << c.entry;
  }
}

TEST_F(EngineTables, NoiseReaderAdvancesBeforeReadingWrapsAndRestartsOnRebuild) {
  // The first read gives entry 1, not 0: the reader advances before it reads.
  EXPECT_EQ(nextNoise(), noiseTable[1]);
  EXPECT_EQ(nextNoise(), noiseTable[2]);
  for (int i = 3; i < kNoiseTableSize; ++i) nextNoise();
  EXPECT_EQ(nextNoise(), noiseTable[0]);  // wrapped
  EXPECT_EQ(nextNoise(), noiseTable[1]);
  buildEngineTables();
  // A rebuild puts the reader back, so the next read is entry 1 again.
  EXPECT_EQ(nextNoise(), noiseTable[1]);
}

// Songs loaded again from the same generator state get the same tables and leave the generator
// where a full build would; another state builds them anew.
TEST(EngineTablesRebuild, DependOnlyOnTheGeneratorStateTheyStartFrom) {
  // Samples the noise table's ends and middle, plus one noise-wave entry.
  auto noiseSample = [] {
    return std::vector<float>{noiseTable[0], noiseTable[4096], noiseTable[kNoiseTableSize - 1],
                              waveTables[kWaveNoise][17]};
  };
  setRandomSeed(7);
  buildEngineTables();
  const uint32_t after = randomState();
  const std::vector<float> first = noiseSample();
  setRandomSeed(9);
  buildEngineTables();
  const std::vector<float> other = noiseSample();
  EXPECT_NE(other, first);
  setRandomSeed(7);
  buildEngineTables();
  EXPECT_EQ(noiseSample(), first);
  // The build leaves the generator in the same state each time it starts from seed 7.
  EXPECT_EQ(randomState(), after);
  // Moves the reader on, so the check below shows a real restart.
  nextNoise();
  setRandomSeed(7);
  buildEngineTables();
  EXPECT_EQ(nextNoise(), noiseTable[1]);  // the reader restarts either way
}

}  // namespace
}  // namespace ruvo
