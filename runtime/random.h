// The process-wide deterministic generator: one 32-bit state, 1 at start.
//
// Only one thread draws at a time: the main thread before the music starts, the audio thread
// afterwards. The state is therefore a plain word, not an atomic.
#pragma once

#include <cstdint>

namespace ruvo {

void setRandomSeed(uint32_t seed);
uint32_t randomState();
// state = state * 214013 + 2531011; returns bits 16..30 of the new state (0..32767).
int32_t nextRandom();
float randomUnit();  // nextRandom / 32767: 0 and 1 both reachable
float randomRange(float a, float b);

}  // namespace ruvo
