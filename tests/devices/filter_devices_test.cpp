/*
 * Tests the filter and equalizer devices by building them with makeTestDevice from rows of
 * parameter bytes, applying one row per tick and rendering interleaved stereo blocks in place.
 * Expected output is rebuilt with a standalone StateVariableFilter driven by setSvfCoefficients
 * and processSvf. A test therefore fails if the device's coefficients, mode choice or carried
 * filter state drift from that reference. A byte of 255 leaves a setting as it was, and several
 * tests use this to change one value at a time.
 */
#include "devices/filter_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device_fixture.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

// Builds interleaved stereo frames: left mixes a slow and a fast sine, right is a slow cosine, and
// each is scaled by its factor, so a scale of 0 silences that channel.
std::vector<float> testSignal(int32_t frames, double leftScale = 1.0, double rightScale = 1.0) {
  std::vector<float> samples(2 * static_cast<size_t>(frames));
  for (int32_t k = 0; k < frames; ++k) {
    samples[2 * k] = static_cast<float>(leftScale * (std::sin(k * 0.07) + 0.3 * std::sin(k * 0.9)));
    samples[2 * k + 1] = static_cast<float>(rightScale * std::cos(k * 0.011));
  }
  return samples;
}

// Mode byte 0 passes audio unchanged and leaves the state of both filters at zero.
TEST(FilterDevice, BypassReturnsInputAndLeavesStateAlone) {
  auto* filter = makeTestDevice<FilterDevice>(4, Rows{{0, 40, 100}});
  filter->tick();
  const std::vector<float> input = testSignal(500);
  std::vector<float> out = input;
  EXPECT_EQ(filter->render(out.data(), 500, 1.0f), 1);
  EXPECT_EQ(out, input);
  EXPECT_EQ(filter->filter(0).low, 0.0f);
  EXPECT_EQ(filter->filter(1).band, 0.0f);
}

TEST(FilterDevice, CoefficientsComeFromCutoffAndResonanceBytes) {
  struct Case {
    Rows rows;
    float f, q;
  };
  // q equals one minus resonance/255, so byte 51 gives 0.8 and byte 0 gives 1. A cutoff byte of 0
  // yields f = 1e-24 rather than zero.
  const Case cases[] = {
      {{{1, 254, 0}}, 0.9999810f, 1.0f},  // 254 x 172.94 Hz, close to the top
      {{{1, 128, 51}}, 0.7092813f, 0.8f},
      {{{1, 255, 255}}, 0.0f, 0.0f},  // nothing set: the filters keep f = q = 0
      {{{3, 0, 0}, {255, 255, 255}}, 1e-24f, 1.0f},
  };
  for (const Case& c : cases) {
    auto* filter = makeTestDevice<FilterDevice>(4, c.rows);
    // One tick per row, so the bytes of the last row are the ones in force.
    for (size_t r = 0; r < c.rows.size(); ++r) filter->tick();
    for (int32_t channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(filter->filter(channel).f, c.f, 1e-5) << int(c.rows[0][1]);
      EXPECT_NEAR(filter->filter(channel).q, c.q, 1e-6) << int(c.rows[0][2]);
    }
  }
}

TEST(FilterDevice, CutoffByteOf255GivesUnitFrequencyCoefficient) {
  // 255 is only reachable as a kept value; a fresh setSvfCoefficients at 255 x 172.94 Hz
  // (44100 Hz) is what the byte would mean.
  StateVariableFilter filter{};
  // 255 x 172.94118 Hz is 44100 Hz, where the frequency coefficient reaches exactly 1.
  setSvfCoefficients(filter, static_cast<float>(255 * 172.94118f), 0.0f);
  EXPECT_EQ(filter.f, 1.0f);
}

TEST(FilterDevice, OutputSwitchKeepsCoefficientsAndState) {
  // Low-pass at byte 40, then a row that only switches to high-pass.
  auto* filter = makeTestDevice<FilterDevice>(4, Rows{{1, 40, 0}, {2, 255, 255}});
  // The reference keeps its state across both blocks, so matching the second block shows the
  // device carried its filter state over the mode switch rather than clearing it.
  StateVariableFilter reference{};
  setSvfCoefficients(reference, static_cast<float>(40 * 172.94118f), 0.0f);
  filter->tick();
  std::vector<float> out = testSignal(300);
  const std::vector<float> first = out;
  filter->render(out.data(), 300, 1.0f);
  for (int32_t k = 0; k < 300; ++k) {
    ASSERT_EQ(out[2 * k], processSvf(reference, first[2 * k], kSvfLow)) << k;
  }
  const float f = filter->filter(0).f;
  // The cutoff and resonance bytes of this row are 255, so only the mode changes and f must stay
  // put.
  filter->tick();
  EXPECT_EQ(filter->filter(0).f, f);
  out = testSignal(300, 0.5);
  const std::vector<float> second = out;
  filter->render(out.data(), 300, 1.0f);
  for (int32_t k = 0; k < 300; ++k) {
    ASSERT_EQ(out[2 * k], processSvf(reference, second[2 * k], kSvfHigh)) << k;
  }
}

// Full resonance leaves the state variable filter undamped but never unbounded: a loud noisy
// input stays finite in every mode at every cutoff.
TEST(FilterDevice, EveryCutoffAndResonanceStaysFinite) {
  std::vector<float> input(2 * 20000);
  uint32_t state = 7;
  for (float& v : input) {
    state = state * 1103515245u + 12345u;
    // state >> 8 is below 2^24, so the cast stays non-negative and the value falls in [-1, 0.999].
    v = static_cast<float>(static_cast<int32_t>(state >> 8) % 2000) / 1000.0f - 1.0f;
  }
  for (uint8_t mode = 1; mode <= 4; ++mode) {
    for (uint8_t cutoff : {0, 1, 64, 128, 200, 254}) {
      for (uint8_t resonance : {0, 128, 240, 254}) {
        auto* filter = makeTestDevice<FilterDevice>(4, Rows{{mode, cutoff, resonance}});
        filter->tick();
        std::vector<float> samples = input;
        filter->render(samples.data(), 20000, 1.0f);
        for (float v : samples) {
          ASSERT_TRUE(std::isfinite(v)) << int(mode) << " " << int(cutoff) << " " << int(resonance);
        }
      }
    }
  }
}

TEST(EqualizerDevice, NeutralAmountsPassTheInputWhileFiltersRun) {
  // An amount byte of 128 gives back the dry value exactly, while the filters still update their
  // state.
  auto* eq = makeTestDevice<EqualizerDevice>(9, Rows{{128, 128, 128, 100, 50, 30, 60, 120, 10}});
  eq->tick();
  const std::vector<float> input = testSignal(1000);
  std::vector<float> out = input;
  EXPECT_EQ(eq->render(out.data(), 1000, 1.0f), 1);
  EXPECT_EQ(out, input);
  EXPECT_NE(eq->band(0).low, 0.0f);  // the filters still ran
  EXPECT_NE(eq->band(2).band, 0.0f);
}

TEST(EqualizerDevice, BandsRunTheInterleavedStreamThroughOneState) {
  // Reference: the three bands applied value by value in memory order with shared filters.
  struct Case {
    uint8_t low, middle, high;
  };
  const Case cases[] = {{0, 128, 128}, {128, 200, 128}, {128, 128, 254}, {129, 60, 0}};
  for (const Case& c : cases) {
    const Rows rows{{c.low, c.middle, c.high, 100, 50, 30, 60, 120, 10}};
    auto* eq = makeTestDevice<EqualizerDevice>(9, rows);
    eq->tick();
    StateVariableFilter bands[3] = {};
    // The reference coefficients match bytes 100, 50, 30, 60, 120 and 10. The low band sits at 200
    // Hz, the others at byte/255 of 44100 Hz, and each resonance argument is byte/255.
    setSvfCoefficients(bands[0], 200.0f, static_cast<float>(50 / 255.0));
    setSvfCoefficients(bands[1], static_cast<float>(30 / 255.0 * 44100.0),
                       static_cast<float>(60 / 255.0));
    setSvfCoefficients(bands[2], static_cast<float>(120 / 255.0 * 44100.0),
                       static_cast<float>(10 / 255.0));
    const uint8_t amounts[3] = {c.low, c.middle, c.high};
    const int32_t cut[3] = {kSvfHigh, kSvfNotch, kSvfLow};
    const int32_t boost[3] = {kSvfLow, kSvfBand, kSvfHigh};
    std::vector<float> expected = testSignal(400);
    std::vector<float> out = expected;
    // Every float of the interleaved buffer, left and right alike, passes through the same three
    // filters in turn. This is why a left-only input reaches the right output.
    for (float& value : expected) {
      for (int32_t b = 0; b < 3; ++b) {
        const double v = value;
        // Amounts up to 128 blend from the cut output toward the dry value: 0 gives the pure cut,
        // 64 an even mix, 128 the dry value.
        if (amounts[b] <= 128) {
          const double cutValue = processSvf(bands[b], value, cut[b]);
          value = static_cast<float>(cutValue + (v - cutValue) * amounts[b] / 128.0);
        } else {
          // Above 128 the band output is added with a gain of (amount - 128)/127 x 20, rounded to
          // float; 200 gives about 11.34 and 254 about 19.84.
          const double gain = static_cast<float>((amounts[b] - 128) / 127.0 * 20.0);
          value = static_cast<float>(v + processSvf(bands[b], value, boost[b]) * gain);
        }
      }
    }
    eq->render(out.data(), 400, 1.0f);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], expected[i]) << i;
  }
}

TEST(EqualizerDevice, LeftOnlySignalReachesTheRightOutput) {
  auto* eq = makeTestDevice<EqualizerDevice>(9, Rows{{60, 128, 128, 100, 50, 30, 60, 120, 10}});
  eq->tick();
  std::vector<float> out = testSignal(500, 1.0, 0.0);
  eq->render(out.data(), 500, 1.0f);
  double rightEnergy = 0.0;
  for (int32_t k = 0; k < 500; ++k) rightEnergy += double(out[2 * k + 1]) * out[2 * k + 1];
  // Some of the left signal must appear on the right, because the filter state is shared across
  // channels.
  EXPECT_GT(rightEnergy, 1e-3);
}

TEST(EqualizerDevice, OnlyTouchedBandsAreRecomputed) {
  auto* eq = makeTestDevice<EqualizerDevice>(9, Rows{{128, 128, 128, 100, 50, 30, 60, 120, 10},
                                                     {255, 255, 255, 255, 80, 255, 255, 255, 255}});
  eq->tick();
  const StateVariableFilter middle = eq->band(1);
  eq->tick();
  EXPECT_NEAR(eq->band(0).q, 1.0 - 80 / 255.0, 1e-6);
  EXPECT_EQ(eq->band(1).f, middle.f);
  EXPECT_EQ(eq->band(1).q, middle.q);
}

}  // namespace
}  // namespace ruvo
