#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "devices/chorus_device.h"
#include "devices/echo_device.h"
#include "devices/reverb_device.h"

namespace ruvo {
namespace {

using test::Block;
using test::makeTestDevice;
using test::Open;
using test::Rows;

// Renders `frames` frames of `input` (left, right per frame) through the device in blocks of
// `blockFrames`, ticking nothing.
std::vector<float> run(Device* device, std::vector<float> samples, int32_t blockFrames = 4900) {
  const int32_t frames = static_cast<int32_t>(samples.size() / 2);
  for (int32_t start = 0; start < frames; start += blockFrames) {
    const int32_t n = std::min(blockFrames, frames - start);
    EXPECT_EQ(device->render(samples.data() + 2 * start, n, 1.0f), 1);
  }
  return samples;
}

std::vector<float> impulse(int32_t frames, float left, float right) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 0.0f);
  samples[0] = left;
  samples[1] = right;
  return samples;
}

TEST(EchoDevice, ImpulseTrainDecaysByFeedbackPerLap) {
  // Left: dry 0, wet 255, 340 frames, feedback 128. Right: silent input.
  auto* echo = makeTestDevice<Open<EchoDevice>>(5, Rows{{0, 0, 0, 0, 1, 1, 0, 0, 128, 128}});
  echo->tick();
  echo->parameters()[2] = echo->parameters()[3] = 255;
  const std::vector<float> out = run(echo, impulse(1400, 1.0f, 0.0f), 100);
  const float lap = static_cast<float>(128.0 / 255.0);
  for (int32_t k = 0; k < 1400; ++k) {
    // Echo m (at 340 m frames) has passed the feedback m - 1 times.
    float expected = 0.0f;
    if (k > 0 && k % 340 == 0) expected = static_cast<float>(std::pow(double(lap), k / 340 - 1));
    EXPECT_NEAR(out[2 * k], expected, 1e-7) << k;
    EXPECT_LT(std::fabs(out[2 * k + 1]), 1e-20f) << "right channel at " << k;
  }
}

TEST(EchoDevice, UnityFeedbackNeverDecaysAndChannelsStaySeparate) {
  auto* echo = makeTestDevice<Open<EchoDevice>>(5, Rows{{0, 0, 0, 0, 1, 2, 0, 0, 0, 0}});
  echo->tick();
  uint8_t* p = echo->parameters();
  p[2] = p[3] = p[8] = p[9] = 255;
  const std::vector<float> out = run(echo, impulse(340 * 30 + 1, 0.0f, 0.5f));
  for (int32_t lap = 1; lap <= 15; ++lap) {
    EXPECT_FLOAT_EQ(out[2 * (680 * lap) + 1], 0.5f) << lap;
  }
  for (size_t i = 0; i < out.size(); i += 2) ASSERT_LT(std::fabs(out[i]), 1e-20f) << i / 2;
}

TEST(EchoDevice, UnusedBytesChangeNothing) {
  auto* a = makeTestDevice<EchoDevice>(5, Rows{{200, 100, 150, 90, 2, 3, 0, 0, 100, 200}});
  auto* b = makeTestDevice<EchoDevice>(5, Rows{{200, 100, 150, 90, 2, 3, 77, 13, 100, 200}});
  a->tick();
  b->tick();
  std::vector<float> input(2 * 3000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(std::sin(i * 0.01));
  EXPECT_EQ(run(a, input, 333), run(b, input, 333));
}

TEST(EchoDevice, ShorterLengthContinuesFromTheCurrentIndex) {
  // Two rows: length 2 (680 frames), then length 1. The index keeps counting and is reduced
  // modulo the new length at its next step.
  auto* echo = makeTestDevice<EchoDevice>(
      5, Rows{{0, 0, 254, 254, 2, 2, 0, 0, 0, 0}, {255, 255, 255, 255, 1, 1, 255, 255, 255, 255}});
  echo->tick();
  std::vector<float> first(2 * 500, 0.0f);
  first[2 * 100] = 1.0f;  // written at index 100
  run(echo, first);
  echo->tick();
  // The index stands at 500 (beyond the new length, an old entry is read there) and steps to
  // 501 mod 340 = 161; it then counts up, wraps, and reaches 100 after 1 + 179 + 100 frames.
  const std::vector<float> out = run(echo, std::vector<float>(2 * 400, 0.0f));
  for (int32_t k = 0; k < 400; ++k) {
    EXPECT_NEAR(out[2 * k], k == 280 ? 254.0f / 255.0f : 0.0f, 1e-7) << k;
  }
}

TEST(ReverbDevice, WetZeroPassesDryAndStoresTheTail) {
  auto* reverb =
      makeTestDevice<ReverbDevice>(22, Rows{{128, 0, 200, 60, 128}, {255, 254, 255, 255, 255}});
  reverb->tick();
  std::vector<float> input(2 * 2000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(std::sin(i * 0.05));
  const std::vector<float> out = run(reverb, input);
  const float dry = 128.0f / 255.0f;
  for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(out[i], input[i] * dry + 1e-24f) << i;
  // Raising wet releases what the combs stored, with no further input.
  reverb->tick();
  const std::vector<float> tail = run(reverb, std::vector<float>(2 * 2000, 0.0f));
  double energy = 0.0;
  for (float v : tail) energy += double(v) * v;
  EXPECT_GT(energy, 1.0);
}

TEST(ReverbDevice, FirstArrivalIsTheShortestCombThroughTheAllPasses) {
  // Dry 0, wet 1, no feedback anywhere: the impulse leaves comb 7 after 1116 frames, and each
  // all-pass passes -r at once, so four of them give the impulse back with its own sign.
  auto* reverb = makeTestDevice<ReverbDevice>(22, Rows{{0, 254, 0, 0, 0}});
  reverb->tick();
  const std::vector<float> out = run(reverb, impulse(1200, 1.0f, 0.0f));
  const float wet = (254.0f / 255.0f) * (254.0f / 255.0f);
  for (int32_t k = 0; k < 1116; ++k) ASSERT_LT(std::fabs(out[2 * k]), 1e-20f) << k;
  EXPECT_NEAR(out[2 * 1116], wet, 1e-6);
  for (int32_t k = 0; k < 1200; ++k) ASSERT_LT(std::fabs(out[2 * k + 1]), 1e-20f) << k;
}

double windowEnergy(const std::vector<float>& samples, int32_t from, int32_t to) {
  double energy = 0.0;
  for (int32_t i = 2 * from; i < 2 * to; ++i) energy += double(samples[i]) * samples[i];
  return energy;
}

TEST(ReverbDevice, TailDecaysByCombFeedbackAndFullFeedbackHolds) {
  struct Case {
    uint8_t feedback, damping;
    double minRatio, maxRatio;  // late window energy over early window energy
  };
  const Case cases[] = {
      {255, 0, 0.9, 1.1}, {254, 0, 0.7, 0.85}, {128, 0, 0.0, 1e-6}, {200, 128, 0.0, 0.01}};
  for (const Case& c : cases) {
    auto* reverb = makeTestDevice<Open<ReverbDevice>>(22, Rows{{0, 254, 0, 0, 128}});
    reverb->tick();
    reverb->parameters()[2] = c.feedback;  // a row cannot hold 255: it means "keep"
    reverb->parameters()[3] = c.damping;
    const std::vector<float> out = run(reverb, impulse(60000, 1.0f, 1.0f));
    const double ratio = windowEnergy(out, 50000, 60000) / windowEnergy(out, 5000, 15000);
    EXPECT_GE(ratio, c.minRatio) << int(c.feedback);
    EXPECT_LE(ratio, c.maxRatio) << int(c.feedback);
  }
}

TEST(ChorusDevice, ZeroTapsGiveSilence) {
  auto* chorus = makeTestDevice<ChorusDevice>(24, Rows{{255 - 1, 200, 100, 50, 100, 100, 64, 0}});
  chorus->tick();
  std::vector<float> input(2 * 1000, 0.75f);
  for (float v : run(chorus, input)) ASSERT_EQ(v, 0.0f);
}

TEST(ChorusDevice, WholeDelayReadsOneSampleAndFeedbackRecirculates) {
  // Base delay byte 254 -> base = 254/255 x 14112 for tap 0; depth 0 leaves t = base + 1.
  struct Case {
    uint8_t feedback;
    float secondEcho;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{128, 128.0f / 255.0f}}) {
    auto* chorus = makeTestDevice<ChorusDevice>(24, Rows{{0, 254, 254, 0, c.feedback, 0, 1, 1}});
    chorus->tick();
    const double base = static_cast<float>(254 / 255.0) * 14112.0;
    const float t = static_cast<float>(base + 1.0);
    const int32_t whole = static_cast<int32_t>(std::floor(t));
    const float fraction = t - whole;
    const std::vector<float> out = run(chorus, impulse(2 * whole + 4, 1.0f, 0.0f));
    const float wet = 254.0f / 255.0f;
    // The impulse is read as a and then as b of the next frame: a linear blend of the two.
    EXPECT_NEAR(out[2 * whole], wet * (1.0f - fraction), 1e-5);
    EXPECT_NEAR(out[2 * (whole - 1)], wet * fraction, 1e-5);
    // The first echo's (1 - fraction) part was fed back and is read again with (1 - fraction).
    const float echo = wet * c.secondEcho * wet;
    EXPECT_NEAR(out[2 * (2 * whole)], echo * (1 - fraction) * (1 - fraction), 1e-5)
        << int(c.feedback);
    EXPECT_EQ(out[1], 0.0f);
  }
}

TEST(ChorusDevice, WholeNumberedDelayReadsWithoutFraction) {
  // Byte 85 gives a base of 4704 samples, so the tap returns what was written 4705 steps ago.
  auto* chorus = makeTestDevice<ChorusDevice>(24, Rows{{0, 254, 85, 0, 0, 0, 1, 1}});
  chorus->tick();
  const std::vector<float> out = run(chorus, impulse(5000, 1.0f, 0.0f));
  for (int32_t k = 0; k < 5000; ++k) {
    ASSERT_FLOAT_EQ(out[2 * k], k == 4705 ? 254.0f / 255.0f : 0.0f) << k;
  }
}

TEST(ChorusDevice, EveryTapAddsTheDrySignal) {
  for (uint8_t taps = 1; taps <= 6; ++taps) {
    auto* chorus = makeTestDevice<ChorusDevice>(24, Rows{{254, 0, 200, 30, 0, 100, 64, taps}});
    chorus->tick();
    const std::vector<float> out = run(chorus, std::vector<float>(2 * 100, 0.25f));
    const float dry = 254.0f / 255.0f;
    for (float v : out) ASSERT_FLOAT_EQ(v, taps * 0.25f * dry) << int(taps);
  }
}

}  // namespace
}  // namespace ruvo
