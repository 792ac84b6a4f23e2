#include "devices/dsp.h"

#include <bit>

#include "music/tables.h"
#include "runtime/fast_trig.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

// pi/2 in single precision divided by the sample rate, itself rounded to single precision.
constexpr float kSvfFrequencyScale = static_cast<float>(1.5707964f / 44100.0);
constexpr double kTwoPiFloat = 6.2831855f;

}  // namespace

void setSvfCoefficients(StateVariableFilter& filter, float cutoff, float resonance) {
  const float angle = toFloat(kSvfFrequencyScale * static_cast<double>(cutoff));
  filter.f = guarded(toFloat(fastSine(angle)));
  filter.q = guarded(toFloat(1.0 - resonance));
}

void resetSvf(StateVariableFilter& filter) {
  filter.low = 0.0f;
  filter.high = 0.0f;
  filter.band = 0.0f;
}

namespace {

struct BiquadDesign {
  float b0, b1, b2, a1, a2;
};

// The cookbook formulas for one kind from cos w0 and sin w0.
template <int32_t kKind>
inline BiquadDesign cookbookDesign(double c, double s, float q) {
  const double alpha = s / (2.0 * q);
  double b0, b1 = 0.0, b2;
  if constexpr (kKind == kBiquadLowPass) {
    b0 = (1.0 - c) / 2.0;
    b1 = 1.0 - c;
    b2 = b0;
  } else if constexpr (kKind == kBiquadHighPass) {
    b0 = (1.0 + c) / 2.0;
    b1 = -(1.0 + c);
    b2 = b0;
  } else if constexpr (kKind == kBiquadBandPassPeakQ) {
    b0 = s / 2.0;
    b2 = -s / 2.0;
  } else if constexpr (kKind == kBiquadBandPass) {
    b0 = alpha;
    b2 = -alpha;
  } else if constexpr (kKind == kBiquadNotch) {
    b0 = 1.0;
    b1 = -2.0 * c;
    b2 = 1.0;
  } else {  // all-pass
    b0 = 1.0 - alpha;
    b1 = -2.0 * c;
    b2 = 1.0 + alpha;
  }
  const double a0 = 1.0 + alpha;
  return {toFloat(b0 / a0), toFloat(b1 / a0), toFloat(b2 / a0), toFloat(-2.0 * c / a0),
          toFloat((1.0 - alpha) / a0)};
}

inline double designAngle(float frequency) { return toFloat(kTwoPiFloat * frequency / 44100.0); }

template <int32_t kKind>
inline BiquadDesign designOne(float frequency, float q) {
  const double w0 = designAngle(frequency);
  return cookbookDesign<kKind>(toFloat(fastCosine(w0)), toFloat(fastSine(w0)), q);
}

inline void store(const BiquadDesign& d, const BiquadArrays& out, int32_t k) {
  out.b0[k] = d.b0;
  out.b1[k] = d.b1;
  out.b2[k] = d.b2;
  out.a1[k] = d.a1;
  out.a2[k] = d.a2;
}

// A run of designs of one kind. The designs are independent, so with every angle in the sine's
// direct range the loop has neither calls nor branches and the compiler vectorises it (divisions
// included); the values are those of designOne.
// The vectorised loop of designRun. Restrict parameters: with six arrays the compiler would
// give up on checking their overlaps at run time.
template <int32_t kKind>
void designInRange(const float* __restrict frequencies, int32_t count, float q,
                   float* __restrict b0, float* __restrict b1, float* __restrict b2,
                   float* __restrict a1, float* __restrict a2) {
  for (int32_t k = 0; k < count; ++k) {
    const double w0 = designAngle(frequencies[k]);
    const BiquadDesign d =
        cookbookDesign<kKind>(toFloat(fastCosineInRange(w0)), toFloat(fastSineInRange(w0)), q);
    b0[k] = d.b0;
    b1[k] = d.b1;
    b2[k] = d.b2;
    a1[k] = d.a1;
    a2[k] = d.a2;
  }
}

template <int32_t kKind>
void designRun(const float* frequencies, int32_t count, float q, const BiquadArrays& out) {
  // Frequencies below 1e11 give angles well inside the sine's direct range. (The flag is an
  // integer and the test is on the floats themselves: so the compiler vectorises this loop too.)
  int32_t outside = 0;
  for (int32_t k = 0; k < count; ++k) outside |= !(std::fabs(frequencies[k]) < 1.0e11f);
  if (outside != 0) {
    for (int32_t k = 0; k < count; ++k) store(designOne<kKind>(frequencies[k], q), out, k);
    return;
  }
  designInRange<kKind>(frequencies, count, q, out.b0, out.b1, out.b2, out.a1, out.a2);
}

// Whether |x| < kFastTrigLimit, as a bit: the top bit of the returned word is set when not (also
// for infinities and NaN). Integer arithmetic on the bits, so that a loop OR-ing these vectorises.
inline uint64_t outsideTrigRange(double x) {
  constexpr uint64_t kLimitBits = std::bit_cast<uint64_t>(kFastTrigLimit);
  const uint64_t magnitude = std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63);
  return magnitude + ((uint64_t{1} << 63) - kLimitBits);
}

}  // namespace

void designBiquad(Biquad& biquad, int32_t kind, float frequency, float q) {
  BiquadDesign d;
  switch (kind) {
    case kBiquadLowPass:
      d = designOne<kBiquadLowPass>(frequency, q);
      break;
    case kBiquadHighPass:
      d = designOne<kBiquadHighPass>(frequency, q);
      break;
    case kBiquadBandPassPeakQ:
      d = designOne<kBiquadBandPassPeakQ>(frequency, q);
      break;
    case kBiquadBandPass:
      d = designOne<kBiquadBandPass>(frequency, q);
      break;
    case kBiquadNotch:
      d = designOne<kBiquadNotch>(frequency, q);
      break;
    default:
      d = designOne<kBiquadAllPass>(frequency, q);
      break;
  }
  biquad.b0 = d.b0;
  biquad.b1 = d.b1;
  biquad.b2 = d.b2;
  biquad.a1 = d.a1;
  biquad.a2 = d.a2;
}

void designBiquads(int32_t kind, const float* frequencies, int32_t count, float q,
                   const BiquadArrays& out) {
  switch (kind) {
    case kBiquadLowPass:
      return designRun<kBiquadLowPass>(frequencies, count, q, out);
    case kBiquadHighPass:
      return designRun<kBiquadHighPass>(frequencies, count, q, out);
    case kBiquadBandPassPeakQ:
      return designRun<kBiquadBandPassPeakQ>(frequencies, count, q, out);
    case kBiquadBandPass:
      return designRun<kBiquadBandPass>(frequencies, count, q, out);
    case kBiquadNotch:
      return designRun<kBiquadNotch>(frequencies, count, q, out);
    default:
      return designRun<kBiquadAllPass>(frequencies, count, q, out);
  }
}

void sineArray(const double* x, int32_t count, double* out) {
  uint64_t outside = 0;
  for (int32_t k = 0; k < count; ++k) {
    out[k] = toFloat(x[k]);
    outside |= outsideTrigRange(out[k]);
  }
  if ((outside >> 63) == 0) {
    for (int32_t k = 0; k < count; ++k) out[k] = toFloat(fastSineInRange(out[k]));
  } else {
    for (int32_t k = 0; k < count; ++k) out[k] = toFloat(fastSine(out[k]));
  }
}

float waveLookup(int32_t wave, float phase) {
  if (wave == kWaveSquare) {
    return remainder(phase, 1.0) < 0.5 ? 1.0f : -1.0f;
  }
  const float* table = waveTables[wave];
  const float a = toFloat(static_cast<double>(phase) * 2048.0);
  const int32_t i = truncateInt(a);
  const double s0 = table[i & (kWaveTableSize - 1)];
  const double s1 = table[(i + 1) & (kWaveTableSize - 1)];
  return guarded(toFloat(s0 + (s1 - s0) * (static_cast<double>(a) - i)));
}

float curveLookup(uint16_t shape, float position) {
  // Checked in 64 bits so that infinities and NaN (the "integer indefinite" result) fall outside.
  const int64_t index = truncateWide(static_cast<double>(position) * 2048.0);
  if (index < 0 || index >= kCurveTableSize) return 0.0f;
  const uint32_t fastDrop = curveTables[0][index];
  const uint32_t slowStart = curveTables[1][index];
  const uint32_t value = ((slowStart * (65535u - shape)) >> 16) + ((fastDrop * shape) >> 16);
  return toFloat(value / 65535.0);
}

uint32_t formatSampleRate(const uint8_t* format) {
  return static_cast<uint32_t>(format[4]) | (static_cast<uint32_t>(format[5]) << 8) |
         (static_cast<uint32_t>(format[6]) << 16) | (static_cast<uint32_t>(format[7]) << 24);
}

}  // namespace ruvo
