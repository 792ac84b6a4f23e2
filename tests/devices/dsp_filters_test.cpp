/*
 * Checks the filter and math helpers in devices/dsp.h against worked values and reference
 * formulas. The state-variable filter is tested for its coefficients, its first two steps by hand,
 * mode selection, bypass, DC level and reset. Biquads are compared with a double-precision design
 * that rounds at set points, then with measured sine gains, the direct-form-one recurrence,
 * redesign without losing history, and a batched design. The array sine and the denormal guard are
 * held to their scalar definitions. Many expectations use exact equality, so a change in rounding
 * order fails them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/dsp.h"
#include "runtime/fast_trig.h"

namespace ruvo {
namespace {

// The expected values fit f = sin(π × cutoff / 88200) and q = 1 − resonance. For example, 1000 Hz
// gives sin(0.035619) ≈ 0.0356114, and resonance 0.25 gives q = 0.75.
TEST(StateVariableFilter, CoefficientsFollowCutoffAndResonance) {
  struct Case {
    float cutoff, resonance, f, q;
  };
  const Case cases[] = {
      {22050.0f, 0.0f, 0.70710677f, 1.0f},
      {44100.0f, 0.25f, 1.0f, 0.75f},
      {0.0f, 1.0f, 1e-24f, 1e-24f},  // only the guard is left
      {1000.0f, 0.5f, 0.0356114f, 0.5f},
  };
  for (const Case& c : cases) {
    StateVariableFilter filter{};
    setSvfCoefficients(filter, c.cutoff, c.resonance);
    // The tolerance is relative to f, so the 1e-24 guard case must match to about 1e-29.
    EXPECT_NEAR(filter.f, c.f, std::fabs(c.f) * 1e-5) << c.cutoff;
    EXPECT_FLOAT_EQ(filter.q, c.q) << c.resonance;
  }
}

TEST(StateVariableFilter, FirstSamplesByHand) {
  // f = q = 0.5 and a step input: the recurrences worked out on paper.
  StateVariableFilter filter{0.5f, 0.5f, 0, 0, 0, 0};
  struct Step {
    float low, high, band, notch;
  };
  // Both rows fit this order: low += f·band (old band), high = q·in − low − q·band, band +=
  // f·high, notch = high + low. In step two, low = 0.125, high = 0.5 − 0.125 − 0.125 = 0.25, band
  // = 0.375 and notch = 0.375.
  const Step steps[] = {{1e-24f, 0.5f, 0.25f, 0.5f}, {0.125f, 0.25f, 0.375f, 0.375f}};
  for (const Step& s : steps) {
    const float out = processSvf(filter, 1.0f, kSvfBand);
    EXPECT_FLOAT_EQ(filter.low, s.low);
    EXPECT_FLOAT_EQ(filter.high, s.high);
    EXPECT_FLOAT_EQ(filter.band, s.band);
    EXPECT_FLOAT_EQ(filter.notch, s.notch);
    // In band mode the returned sample is the stored band state itself.
    EXPECT_EQ(out, filter.band);
  }
}

TEST(StateVariableFilter, ModeSelectsOutput) {
  for (int32_t mode = 1; mode <= 4; ++mode) {
    StateVariableFilter filter{};
    setSvfCoefficients(filter, 3000.0f, 0.3f);
    float out = 0.0f;
    // Alternating 0.7 and −0.2 for five samples leaves all four states different, so each mode's
    // output can be told apart.
    for (int i = 0; i < 5; ++i) out = processSvf(filter, i % 2 ? 0.7f : -0.2f, mode);
    // Indexed by mode; slot 0 is never read because modes start at 1.
    const float expected[] = {0, filter.low, filter.high, filter.band, filter.notch};
    EXPECT_EQ(out, expected[mode]) << mode;
  }
}

TEST(StateVariableFilter, BypassLeavesStateAlone) {
  StateVariableFilter filter{0.3f, 0.6f, 0.1f, 0.2f, 0.3f, 0.4f};
  // Bypass returns the input untouched and writes none of the four states.
  EXPECT_EQ(processSvf(filter, 0.77f, kSvfBypass), 0.77f);
  EXPECT_EQ(filter.low, 0.1f);
  EXPECT_EQ(filter.high, 0.2f);
  EXPECT_EQ(filter.band, 0.3f);
  EXPECT_EQ(filter.notch, 0.4f);
}

// Value-initialised f and q are 0, so only the guard reaches the output, far below 1e-20, in every
// mode.
TEST(StateVariableFilter, UnsetCoefficientsGiveOnlyGuardSizedOutput) {
  for (int32_t mode = 1; mode <= 4; ++mode) {
    StateVariableFilter filter{};
    for (int i = 0; i < 100; ++i) {
      EXPECT_LT(std::fabs(processSvf(filter, 1.0f, mode)), 1e-20f) << mode;
    }
  }
}

TEST(StateVariableFilter, LowPassDcLevelDropsWithDamping) {
  // The input is scaled by q, so a constant input settles at q times its level.
  for (float resonance : {0.0f, 0.5f, 0.8f}) {
    StateVariableFilter filter{};
    setSvfCoefficients(filter, 2000.0f, resonance);
    float out = 0.0f;
    for (int i = 0; i < 20000; ++i) out = processSvf(filter, 1.0f, kSvfLow);
    // q = 1 − resonance, as the coefficient cases show, so the settled level is 1 − resonance;
    // 20000 samples at 2000 Hz are enough to settle within 1e-4.
    EXPECT_NEAR(out, 1.0f - resonance, 1e-4) << resonance;
  }
}

// Reset zeroes low, high and band; it keeps f, q and also notch.
TEST(StateVariableFilter, ResetClearsSignalStateOnly) {
  StateVariableFilter filter{};
  setSvfCoefficients(filter, 5000.0f, 0.2f);
  for (int i = 0; i < 10; ++i) processSvf(filter, 1.0f, kSvfLow);
  const StateVariableFilter before = filter;
  resetSvf(filter);
  EXPECT_EQ(filter.low, 0.0f);
  EXPECT_EQ(filter.high, 0.0f);
  EXPECT_EQ(filter.band, 0.0f);
  EXPECT_EQ(filter.f, before.f);
  EXPECT_EQ(filter.q, before.q);
  EXPECT_EQ(filter.notch, before.notch);
}

TEST(Biquad, LowPassCoefficientsAtQuarterRate) {
  // w0 = pi/2: cos 0, sin 1, alpha = 1 / (2Q).
  Biquad biquad{};
  designBiquad(biquad, kBiquadLowPass, 11025.0f, 0.70710678f);
  const double alpha = 1.0 / (2.0 * 0.70710678);
  // The low-pass numerator is (1 − cos), (1 − cos)·2/2, (1 − cos)/2 over a0 = 1 + alpha, so cos 0
  // gives 0.5, 1 and 0.5 over a0, and a1 = −2cos/a0 = 0.
  EXPECT_NEAR(biquad.b0, 0.5 / (1 + alpha), 1e-6);
  EXPECT_NEAR(biquad.b1, 1.0 / (1 + alpha), 1e-6);
  EXPECT_NEAR(biquad.b2, 0.5 / (1 + alpha), 1e-6);
  EXPECT_NEAR(biquad.a1, 0.0, 1e-6);
  EXPECT_NEAR(biquad.a2, (1 - alpha) / (1 + alpha), 1e-6);
}

// The cookbook design with cos w0 and sin w0 rounded to float, for every kind at a few frequencies.
TEST(Biquad, DesignTakesSineAndCosineInSinglePrecision) {
  // Row kind − 1 of `b` holds the numerator of that kind; the denominator terms are shared by
  // every kind.
  for (int32_t kind = kBiquadLowPass; kind <= kBiquadAllPass; ++kind) {
    for (float frequency : {30.0f, 440.0f, 1234.5f, 5000.0f, 17000.0f}) {
      const float q = 0.7f;
      // w0 is built from a float 2π and rounded to float, and cos and sin are rounded to float
      // too; alpha and the divisions stay in double until the final cast. designBiquad must round
      // at the same points to pass exact equality.
      const double w0 = static_cast<float>(6.2831855f * static_cast<double>(frequency) / 44100.0);
      const double c = static_cast<float>(std::cos(w0));
      const double s = static_cast<float>(std::sin(w0));
      const double alpha = s / (2.0 * q);
      const double b[6][3] = {{(1 - c) / 2, 1 - c, (1 - c) / 2},
                              {(1 + c) / 2, -(1 + c), (1 + c) / 2},
                              {s / 2, 0, -s / 2},
                              {alpha, 0, -alpha},
                              {1, -2 * c, 1},
                              {1 - alpha, -2 * c, 1 + alpha}};
      const double* k = b[kind - 1];
      const double a0 = 1 + alpha;
      Biquad biquad{};
      designBiquad(biquad, kind, frequency, q);
      const float got[5] = {biquad.b0, biquad.b1, biquad.b2, biquad.a1, biquad.a2};
      const float expected[5] = {static_cast<float>(k[0] / a0), static_cast<float>(k[1] / a0),
                                 static_cast<float>(k[2] / a0), static_cast<float>(-2 * c / a0),
                                 static_cast<float>((1 - alpha) / a0)};
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], expected[i]) << kind << " " << frequency << " " << i;
    }
  }
}

// Steady-state gain of a sine at `probe` Hz through the filter.
double measuredGain(int32_t kind, float frequency, float q, double probe) {
  // The gain is the RMS ratio over the second 20000 of 40000 samples, so the start-up transient is
  // left out.
  Biquad biquad{};
  designBiquad(biquad, kind, frequency, q);
  double inEnergy = 0.0, outEnergy = 0.0;
  for (int i = 0; i < 40000; ++i) {
    const float x = static_cast<float>(std::sin(2.0 * M_PI * probe * i / 44100.0));
    const float y = processBiquad(biquad, x);
    if (i >= 20000) {
      inEnergy += double(x) * x;
      outEnergy += double(y) * y;
    }
  }
  return std::sqrt(outEnergy / inEnergy);
}

TEST(Biquad, ResponseOfEachKind) {
  struct Case {
    int32_t kind;
    float frequency, q;
    double probe, gain, tolerance;
  };
  // At its cutoff the Q 0.7071 low-pass is down to 0.7071; the peak-Q band pass reaches its Q (4)
  // at the centre while the other band pass peaks at 1; the notch removes its centre; the all-pass
  // keeps gain 1 on and off its frequency.
  const Case cases[] = {
      {kBiquadLowPass, 1000, 0.7071f, 50, 1.0, 0.01},
      {kBiquadLowPass, 1000, 0.7071f, 1000, 0.7071, 0.01},
      {kBiquadLowPass, 1000, 0.7071f, 10000, 0.0, 0.02},
      {kBiquadHighPass, 1000, 0.7071f, 50, 0.0, 0.01},
      {kBiquadHighPass, 1000, 0.7071f, 10000, 1.0, 0.02},
      {kBiquadBandPassPeakQ, 2000, 4.0f, 2000, 4.0, 0.05},
      {kBiquadBandPass, 2000, 4.0f, 2000, 1.0, 0.01},
      {kBiquadBandPass, 2000, 4.0f, 200, 0.0, 0.05},
      {kBiquadNotch, 3000, 2.0f, 3000, 0.0, 0.01},
      {kBiquadNotch, 3000, 2.0f, 300, 1.0, 0.01},
      {kBiquadAllPass, 3000, 2.0f, 300, 1.0, 0.01},
      {kBiquadAllPass, 3000, 2.0f, 3000, 1.0, 0.01},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(measuredGain(c.kind, c.frequency, c.q, c.probe), c.gain, c.tolerance)
        << "kind " << c.kind << " probe " << c.probe;
  }
}

// Direct form one keeps raw inputs and outputs: after an impulse and two zeros, x1 and x2 are 0
// and y1, y2 hold the last two outputs.
TEST(Biquad, ImpulseResponseIsDirectFormOne) {
  Biquad biquad{};
  designBiquad(biquad, kBiquadLowPass, 5000.0f, 1.0f);
  const Biquad c = biquad;
  const float y0 = processBiquad(biquad, 1.0f);
  const float y1 = processBiquad(biquad, 0.0f);
  const float y2 = processBiquad(biquad, 0.0f);
  EXPECT_FLOAT_EQ(y0, c.b0);
  EXPECT_FLOAT_EQ(y1, c.b1 - c.a1 * y0);
  EXPECT_FLOAT_EQ(y2, c.b2 - c.a1 * y1 - c.a2 * y0);
  EXPECT_EQ(biquad.x1, 0.0f);
  EXPECT_EQ(biquad.x2, 0.0f);
  EXPECT_EQ(biquad.y1, y2);
  EXPECT_EQ(biquad.y2, y1);
}

// Redesigning with the same settings before every sample must leave the x and y history alone, so
// both filters stay bit-identical.
TEST(Biquad, RedesignKeepsHistory) {
  Biquad steady{}, redesigned{};
  designBiquad(steady, kBiquadHighPass, 700.0f, 2.0f);
  designBiquad(redesigned, kBiquadHighPass, 700.0f, 2.0f);
  for (int i = 0; i < 64; ++i) {
    const float x = static_cast<float>(std::sin(i * 0.3));
    designBiquad(redesigned, kBiquadHighPass, 700.0f, 2.0f);
    EXPECT_EQ(processBiquad(steady, x), processBiquad(redesigned, x)) << i;
  }
}

// The designs of a whole run equal single designs bit for bit, for every kind (any other value
// is an all-pass), also when a frequency is far outside the audio range.
TEST(Biquad, RunOfDesignsMatchesSingleDesigns) {
  const std::vector<float> audio = {10.0f, 440.0f, 1000.5f, 11025.0f, 21999.0f, 22000.0f, 3.3f};
  std::vector<float> extreme = audio;
  // These far-out values replace the 11025 and 22000 entries, so the batch meets them mid-run
  // among ordinary frequencies.
  extreme[3] = 1e12f;
  extreme[5] = -5e11f;
  for (const std::vector<float>& frequencies : {audio, extreme}) {
    for (int32_t kind = 0; kind <= 7; ++kind) {
      const int32_t n = static_cast<int32_t>(frequencies.size());
      std::vector<float> c[5];
      for (auto& v : c) v.assign(frequencies.size(), 0.0f);
      // Coefficients go to five separate arrays in the order b0, b1, b2, a1, a2, matching
      // `expected` below.
      designBiquads(kind, frequencies.data(), n, 2.5f,
                    {c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data()});
      for (int32_t k = 0; k < n; ++k) {
        Biquad single{};
        designBiquad(single, kind, frequencies[k], 2.5f);
        const float expected[5] = {single.b0, single.b1, single.b2, single.a1, single.a2};
        for (int32_t i = 0; i < 5; ++i) {
          // Comparing bit patterns also separates +0 from −0 and treats matching NaNs as equal,
          // which float equality cannot.
          EXPECT_EQ(std::bit_cast<uint32_t>(c[i][k]), std::bit_cast<uint32_t>(expected[i]))
              << "kind " << kind << " frequency " << frequencies[k] << " coefficient " << i;
        }
      }
    }
  }
}

// A single-precision sine: the argument and the result are rounded to float (1000.1 and 0.3 are
// not floats; their sines differ from those of the doubles).
TEST(SineArray, IsTheScalarSineInSinglePrecisionInAndOutOfItsRange) {
  const std::vector<double> inRange = {0.0, -1.5, 3.0, 1000.1, -7.0e7, 0.3};
  std::vector<double> mixed = inRange;
  mixed[2] = 4.0e9;  // beyond the fast range: the whole array takes the checked path
  for (const std::vector<double>& x : {inRange, mixed}) {
    std::vector<double> out(x.size());
    sineArray(x.data(), static_cast<int32_t>(x.size()), out.data());
    for (size_t k = 0; k < x.size(); ++k) {
      // Each element must equal fastSine of the argument rounded to float, widened back to double,
      // whichever path the array took.
      EXPECT_EQ(out[k], static_cast<float>(fastSine(static_cast<float>(x[k])))) << x[k];
    }
  }
}

TEST(DenormalGuard, ShortcutMatchesTheAddition) {
  // The list includes float denormals such as 1e-40, values around 2^-56 and 2^-55 where adding
  // 1e-24 starts or stops changing the float, and a NaN.
  const float values[] = {0.0f,     -0.0f,     1e-24f,    -1e-24f,         1e-30f,   1e-40f,
                          -1e-40f,  0x1p-55f,  -0x1p-55f, 0x1.fffffep-56f, 0x1p-56f, 3e-17f,
                          1.5e-17f, -2.9e-17f, 0.5f,      -123.0f,         1e30f,    std::nanf("")};
  for (float x : values) {
    const float expected = static_cast<float>(static_cast<double>(x) + 1e-24f);
    const float got = guarded(x);
    // NaN never compares equal, so only NaN-ness is checked for it.
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, expected) << x;
    }
  }
}

}  // namespace
}  // namespace ruvo
