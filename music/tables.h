// Lookup tables shared by every device: oscillator waves, envelope curves and a long noise run.
//
// buildEngineTables() fills them in a fixed order (wave tables, curve tables, noise table) before
// any device is constructed; two of them draw from the process-wide random generator, so the
// order decides which draw lands where. After that they are only read.
#pragma once

#include <cstdint>

namespace ruvo {

constexpr int32_t kWaveTableCount = 6;
constexpr int32_t kWaveTableSize = 2048;
constexpr int32_t kCurveTableSize = 2048;
constexpr int32_t kNoiseTableSize = 1 << 20;

enum WaveTable : int32_t {
  kWaveSine = 0,
  kWaveSquare = 1,
  kWaveSaw = 2,
  kWaveNoise = 3,
  kWaveTriangle = 4,
  kWaveSilence = 5,
};

// sine, square, saw (-0.5..0.5), noise (-1..1), triangle (-0.5..0.5), zero.
extern float waveTables[kWaveTableCount][kWaveTableSize];
// [0]: (1 - x^(1/4)) x 65535, a fast drop; [1]: (1 - x^3) x 65535, a slow start.
extern uint16_t curveTables[2][kCurveTableSize];
// kNoiseTableSize values uniform in 0..1; null until the tables are built.
extern float* noiseTable;

// Builds all three in order and restarts the noise reader. A call that starts from the generator
// state the present tables were built from keeps them (they would come out the same) and leaves
// the generator where a build would.
void buildEngineTables();

// The noise reader: advances one entry (wrapping) and returns the entry it lands on, so the first
// read after building returns entry 1. Audio thread only.
float nextNoise();

}  // namespace ruvo
