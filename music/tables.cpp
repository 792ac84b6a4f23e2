#include "music/tables.h"

#include "runtime/heap.h"
#include "runtime/math.h"
#include "runtime/random.h"

namespace ruvo {

float waveTables[kWaveTableCount][kWaveTableSize];
uint16_t curveTables[2][kCurveTableSize];
float* noiseTable = nullptr;

namespace {

uint32_t noiseIndex = 0;
uint32_t builtFromState = 0;   // the generator's state when the present tables were built
uint32_t stateAfterBuild = 0;  // and when their build ended

void buildWaveTables() {
  const double twoPiApprox = static_cast<double>(3.14f) * 2.0;  // not pi: the tables' own period
  for (int32_t j = 0; j < kWaveTableSize; ++j) {
    float f = static_cast<float>(j / 2048.0);
    float d = static_cast<float>(j / 1024.0);
    waveTables[kWaveSine][j] = static_cast<float>(sine(static_cast<float>(f * twoPiApprox)));
    waveTables[kWaveSquare][j] = j < 1024 ? 1.0f : -1.0f;
    waveTables[kWaveSaw][j] = static_cast<float>(f - 0.5);
    waveTables[kWaveNoise][j] = static_cast<float>(nextRandom() / 16383.5 - 1.0);
    waveTables[kWaveTriangle][j] = static_cast<float>(j <= 1024 ? d - 0.5 : (2.0 - d) - 0.5);
    waveTables[kWaveSilence][j] = 0.0f;
  }
}

void buildCurveTables() {
  for (int32_t i = 0; i < kCurveTableSize; ++i) {
    double x = static_cast<float>(i / 2048.0);
    curveTables[0][i] =
        static_cast<uint16_t>(truncateInt((1.0 - squareRoot(squareRoot(x))) * 65535.0));
    curveTables[1][i] = static_cast<uint16_t>(truncateInt((1.0 - x * x * x) * 65535.0));
  }
}

void buildNoiseTable() {
  // Shared by every song a process loads, so it never belongs to a song's HeapArena.
  HeapArenaPause processWide;
  if (noiseTable != nullptr) freeBlock(noiseTable);
  noiseTable = static_cast<float*>(allocArray(kNoiseTableSize, sizeof(float)));
  for (int32_t i = 0; i < kNoiseTableSize; ++i) {
    noiseTable[i] = static_cast<float>(nextRandom() / 32767.0);
  }
  noiseIndex = 0;
}

}  // namespace

void buildEngineTables() {
  // The tables depend only on the generator's state when the build starts. A process that loads
  // songs again from that state (the tools, the fuzzers, the tests) keeps the tables it has and
  // moves the generator on to where the build would have left it: a 4 MB noise table is not made
  // again for every song.
  const uint32_t startState = randomState();
  if (noiseTable != nullptr && startState == builtFromState) {
    setRandomSeed(stateAfterBuild);
    noiseIndex = 0;
    return;
  }
  buildWaveTables();
  buildCurveTables();
  buildNoiseTable();
  builtFromState = startState;
  stateAfterBuild = randomState();
}

float nextNoise() {
  noiseIndex = (noiseIndex + 1) & (kNoiseTableSize - 1);
  return noiseTable[noiseIndex];
}

}  // namespace ruvo
