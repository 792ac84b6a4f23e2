#include "devices/dsp.h"

#include "music/tables.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

// pi/2 in single precision divided by the sample rate, itself rounded to single precision.
constexpr float kSvfFrequencyScale = static_cast<float>(1.5707964f / 44100.0);
constexpr double kTwoPiFloat = 6.2831855f;

}  // namespace

void setSvfCoefficients(StateVariableFilter& filter, float cutoff, float resonance) {
  const float angle = toFloat(kSvfFrequencyScale * static_cast<double>(cutoff));
  filter.f = guarded(toFloat(sine(angle)));
  filter.q = guarded(toFloat(1.0 - resonance));
}

void resetSvf(StateVariableFilter& filter) {
  filter.low = 0.0f;
  filter.high = 0.0f;
  filter.band = 0.0f;
}

void designBiquad(Biquad& biquad, int32_t kind, float frequency, float q) {
  const double w0 = toFloat(kTwoPiFloat * frequency / 44100.0);
  const double c = cosine(w0);
  const double s = sine(w0);
  const double alpha = s / (2.0 * q);
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  switch (kind) {
    case kBiquadLowPass:
      b0 = (1.0 - c) / 2.0;
      b1 = 1.0 - c;
      b2 = b0;
      break;
    case kBiquadHighPass:
      b0 = (1.0 + c) / 2.0;
      b1 = -(1.0 + c);
      b2 = b0;
      break;
    case kBiquadBandPassPeakQ:
      b0 = s / 2.0;
      b2 = -s / 2.0;
      break;
    case kBiquadBandPass:
      b0 = alpha;
      b2 = -alpha;
      break;
    case kBiquadNotch:
      b0 = 1.0;
      b1 = -2.0 * c;
      b2 = 1.0;
      break;
    default:  // all-pass
      b0 = 1.0 - alpha;
      b1 = -2.0 * c;
      b2 = 1.0 + alpha;
      break;
  }
  const double a0 = 1.0 + alpha;
  biquad.b0 = toFloat(b0 / a0);
  biquad.b1 = toFloat(b1 / a0);
  biquad.b2 = toFloat(b2 / a0);
  biquad.a1 = toFloat(-2.0 * c / a0);
  biquad.a2 = toFloat((1.0 - alpha) / a0);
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

}  // namespace ruvo
