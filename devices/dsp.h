// Shared DSP building blocks of the synthesizer devices: the denormal guard, the two-pole state
// variable filter, the second-order biquad and the table reads for oscillators and envelopes.
//
// Arithmetic follows one rule: intermediate results are computed in double precision and rounded
// to single precision wherever a value is stored (and at the explicit float(...) points). The
// output of a song therefore does not depend on the compiler's choice of float or double
// registers.
#pragma once

#include <cmath>
#include <cstdint>

namespace ruvo {

// Added to what filters and delay lines store and output so that recirculating states never
// decay into denormal numbers, which are very slow on x87 and SSE alike.
constexpr float DENORMAL_GUARD = 1e-24f;

// Rounds a double to single precision; marks the places where rounding is part of the result.
// Sine and cosine are single-precision functions throughout the devices: their argument is a
// float (rounded first where a formula gives a double) and their result is rounded to float.
inline float toFloat(double x) { return static_cast<float>(x); }

// Adds the guard and rounds: float(x + guard) for an already rounded x. From 2^-55 up, the guard
// is less than half of x's last bit, so the sum rounds back to x (even through a double): only
// smaller values need the addition.
constexpr float kGuardVisible = 0x1p-55f;
inline float guarded(float x) {
  if (x > kGuardVisible || x < -kGuardVisible) return x;
  return toFloat(static_cast<double>(x) + DENORMAL_GUARD);
}
// The same value without a branch, for loops the compiler should vectorise.
inline float guardedSelect(float x) {
  const float sum = toFloat(static_cast<double>(x) + DENORMAL_GUARD);
  return std::fabs(x) > kGuardVisible ? x : sum;
}

// Two-pole state variable filter (Chamberlin form), embedded by value in devices.
struct StateVariableFilter {
  float f;  // frequency coefficient
  float q;  // damping coefficient, 1 - resonance
  float low;
  float high;
  float band;
  float notch;
};

enum SvfMode : int32_t { kSvfBypass = 0, kSvfLow = 1, kSvfHigh = 2, kSvfBand = 3, kSvfNotch = 4 };

// f = sin(pi * cutoff / 88200), so f reaches 1 at 44100 Hz; q = 1 - resonance.
void setSvfCoefficients(StateVariableFilter& filter, float cutoff, float resonance);
// One sample through the filter; mode 0 returns x and leaves the state alone.
float processSvf(StateVariableFilter& filter, float x, int32_t mode);
// Clears the signal state; the coefficients stay.
void resetSvf(StateVariableFilter& filter);

// Second-order section in direct form I; coefficients are already divided by a0.
struct Biquad {
  float b0, b1, b2, a1, a2;
  float y1, y2;  // previous outputs
  float x1, x2;  // previous inputs
};

enum BiquadKind : int32_t {
  kBiquadLowPass = 1,
  kBiquadHighPass = 2,
  kBiquadBandPassPeakQ = 3,
  kBiquadBandPass = 4,
  kBiquadNotch = 5,
  kBiquadAllPass = 6,
};

// Sets the five coefficients from the usual cookbook formulas; the history is kept, so a filter
// may be redesigned at every sample while it runs.
void designBiquad(Biquad& biquad, int32_t kind, float frequency, float q);
// Where designBiquads writes: coefficient arrays, each of at least `count` floats.
struct BiquadArrays {
  float *b0, *b1, *b2, *a1, *a2;
};
// designBiquad for each of `count` frequencies at once, with the same values.
void designBiquads(int32_t kind, const float* frequencies, int32_t count, float q,
                   const BiquadArrays& out);
float processBiquad(Biquad& biquad, float x);

// out[k] = sin(x[k]) by fastSine (runtime/fast_trig.h) as a single-precision function: x[k] and
// the result are rounded to float. Vectorised when every x is in its range. out may be x.
void sineArray(const double* x, int32_t count, double* out);

// Oscillator read of waveTables[wave] at a phase in cycles with linear interpolation; wave 1
// (square) is computed instead. Negative phases wrap (and extrapolate below the first sample).
float waveLookup(int32_t wave, float phase);
// A waveform byte for waveLookup: 0-5 as they are; any other byte reads the silent table (5)
// instead of memory beyond the tables.
inline int32_t playableWave(int32_t wave) { return wave >= 0 && wave <= 5 ? wave : 5; }
// Envelope read: blends the two curve tables by `shape` (0 = 1 - t^3, 65535 = 1 - t^(1/4)).
// Positions outside [0, 1) give 0.
float curveLookup(uint16_t shape, float position);

// GSM 6.10 in its WAV framing (format tag 0x31: 65-byte blocks, each two 160-sample frames) to
// mono 16-bit PCM at the sample's own rate. `format` is the 20-byte format block stored with the
// sample (a GSM 6.10 WAVEFORMATEX with its two extra bytes; the sample rate is the u32 at offset
// 4). Writes at most `capacity` bytes to `output` and returns the number written; a stream that
// cannot be decoded (no codec, another format) writes nothing and returns 0, and a truncated one
// decodes its complete blocks. The caller zeroes `output` first. Load time only: it may allocate.
constexpr uint32_t kGsmFormatSize = 20;
constexpr uint16_t kGsmFormatTag = 0x31;
constexpr uint32_t kGsmBlockBytes = 65;
constexpr uint32_t kGsmFrameSamples = 160;
uint32_t decodeGsm(const uint8_t* format, const uint8_t* data, uint32_t size, uint8_t* output,
                   uint32_t capacity);
// The sample rate of a stored format block (its u32 at offset 4).
uint32_t formatSampleRate(const uint8_t* format);

// The per-sample filter steps are defined here so that the devices' loops can inline them.

inline float processSvf(StateVariableFilter& filter, float x, int32_t mode) {
  if (mode == kSvfBypass) return x;
  const double f = filter.f;
  const double q = filter.q;
  const double oldBand = filter.band;
  filter.low = guarded(toFloat(oldBand * f + filter.low));
  const double input = guarded(x);
  filter.high = guarded(toFloat(input * q - filter.low - q * oldBand));
  filter.band = guarded(toFloat(filter.high * f + oldBand));
  filter.notch = guarded(toFloat(static_cast<double>(filter.high) + filter.low));
  switch (mode) {
    case kSvfLow:
      return filter.low;
    case kSvfHigh:
      return filter.high;
    case kSvfBand:
      return filter.band;
    default:
      return filter.notch;
  }
}

inline float processBiquad(Biquad& biquad, float x) {
  const Biquad& b = biquad;
  const float y = toFloat(static_cast<double>(b.b1) * b.x1 + static_cast<double>(b.b0) * x +
                          static_cast<double>(b.b2) * b.x2 - static_cast<double>(b.a1) * b.y1 -
                          static_cast<double>(b.a2) * b.y2);
  biquad.x2 = biquad.x1;
  biquad.x1 = x;
  biquad.y2 = biquad.y1;
  biquad.y1 = y;
  return y;
}

}  // namespace ruvo
