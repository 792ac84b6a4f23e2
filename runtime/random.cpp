/*
 * A linear congruential generator on one state word: nextRandom advances it, randomUnit scales a
 * draw to 0..1, and randomRange maps that draw onto a..b.
 */
#include "runtime/random.h"

namespace ruvo {
namespace {
uint32_t state = 1;
}

void setRandomSeed(uint32_t seed) { state = seed; }
uint32_t randomState() { return state; }

int32_t nextRandom() {
  // Unsigned arithmetic wraps modulo 2^32.
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

float randomUnit() { return static_cast<float>(static_cast<double>(nextRandom()) / 32767.0); }

float randomRange(float a, float b) {
  return static_cast<float>(static_cast<double>(a) +
                            static_cast<double>(randomUnit()) * (static_cast<double>(b) - a));
}

}  // namespace ruvo
