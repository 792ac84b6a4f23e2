// The comb filter, the flanger and the comb reverb: delay lengths at both extremes, length
// changes without clearing, the flanger's fractional read and mix modes, and the comb reverb's
// shared left/right lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device_fixture.h"
#include "devices/comb_filter_device.h"
#include "devices/flanger_devices.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Open;
using test::Rows;

std::vector<float> run(Device* device, std::vector<float> samples, int32_t blockFrames = 4900) {
  const int32_t frames = static_cast<int32_t>(samples.size() / 2);
  for (int32_t start = 0; start < frames; start += blockFrames) {
    const int32_t n = std::min(blockFrames, frames - start);
    EXPECT_EQ(device->render(samples.data() + 2 * start, n, 1.0f), 1);
  }
  return samples;
}

std::vector<float> impulse(int32_t frames, float left, float right, int32_t at = 0) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 0.0f);
  samples[2 * at] = left;
  samples[2 * at + 1] = right;
  return samples;
}

TEST(CombFilterDevice, WithoutFeedbackIsAPureDelayOfItsLength) {
  struct Case {
    uint8_t lengthByte;
    int32_t length;
  };
  for (Case c : {Case{0, 1}, Case{1, 9}, Case{12, 97}, Case{254, 2033}}) {
    auto* comb = makeTestDevice<CombFilterDevice>(25, Rows{{c.lengthByte, 0, 0}});
    comb->tick();
    const std::vector<float> out = run(comb, impulse(c.length + 50, 1.0f, 0.5f, 3), 700);
    for (int32_t k = 0; k < c.length + 50; ++k) {
      const bool echo = k == 3 + c.length;
      ASSERT_NEAR(out[2 * k], echo ? 1.0f : 0.0f, 1e-20f) << c.length << " at " << k;
      ASSERT_NEAR(out[2 * k + 1], echo ? 0.5f : 0.0f, 1e-20f) << c.length << " at " << k;
    }
  }
}

TEST(CombFilterDevice, FeedbackRecirculatesThroughTheDampingFilter) {
  // Length 9, feedback 128/255, damping 0: each lap is scaled by the feedback.
  auto* comb = makeTestDevice<CombFilterDevice>(25, Rows{{1, 128, 0}});
  comb->tick();
  const std::vector<float> out = run(comb, impulse(40, 1.0f, 0.0f));
  const double feedback = 128.0 / 255.0;
  EXPECT_FLOAT_EQ(out[2 * 9], 1.0f);
  EXPECT_FLOAT_EQ(out[2 * 18], static_cast<float>(feedback));
  EXPECT_FLOAT_EQ(out[2 * 27], static_cast<float>(feedback * feedback));
  // Damping 128 smooths the loop: the second lap comes back lower and spread out.
  auto* damped = makeTestDevice<CombFilterDevice>(25, Rows{{1, 128, 128}});
  damped->tick();
  const std::vector<float> soft = run(damped, impulse(40, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(soft[2 * 9], 1.0f);
  EXPECT_LT(soft[2 * 18], out[2 * 18]);
  EXPECT_GT(soft[2 * 19], 0.0f);
}

TEST(CombFilterDevice, ShorterLengthTakesEffectWithoutClearingTheLine) {
  // Length 97, impulse at frame 0; after 50 frames the length drops to 9. Position 50 is used
  // once more, then wraps to 6: the impulse stored at entry 0 comes out at position 0, frame 54.
  auto* comb = makeTestDevice<CombFilterDevice>(25, Rows{{12, 0, 0}, {1, 255, 255}});
  comb->tick();
  std::vector<float> first = run(comb, impulse(50, 1.0f, 0.0f));
  comb->tick();
  const std::vector<float> out = run(comb, impulse(20, 0.0f, 0.0f));
  for (int32_t k = 0; k < 20; ++k) {
    ASSERT_NEAR(out[2 * k], k == 4 ? 1.0f : 0.0f, 1e-20f) << k;
  }
}

TEST(FlangerDevice, DepthZeroReadsTwoSecondsBack) {
  auto* flanger = makeTestDevice<FlangerDevice>(8, Rows{{10, 0, 0}});
  flanger->tick();
  const int32_t frames = 88200 + 10;
  const std::vector<float> out = run(flanger, impulse(frames, 1.0f, 0.25f, 3));
  for (int32_t k = 0; k < frames; ++k) {
    const float expected = k == 88203 ? 1.0f : 0.0f;
    ASSERT_NEAR(out[2 * k], expected, 1e-20f) << k;
    ASSERT_NEAR(out[2 * k + 1], expected, 1e-20f) << k;  // the right side hears the left line
  }
}

TEST(FlangerDevice, StillSweepReadsWholeAndFractionalDelays) {
  // Rate 0: the delay stands at 1.1 x depth. Depth 10 gives 11 frames exactly; depth 5 gives 5.5,
  // which reads 6 and 7 frames back at half weight each.
  struct Case {
    uint8_t depth;
    std::vector<std::pair<int32_t, float>> taps;  // frames back, weight
  };
  for (const Case& c : {Case{10, {{11, 1.0f}}}, Case{5, {{6, 0.5f}, {7, 0.5f}}}}) {
    auto* flanger = makeTestDevice<FlangerDevice>(8, Rows{{0, c.depth, 0}});
    flanger->tick();
    const std::vector<float> out = run(flanger, impulse(40, 1.0f, 0.0f, 2));
    for (int32_t k = 0; k < 40; ++k) {
      float expected = 0.0f;
      for (auto [back, weight] : c.taps) expected += k == 2 + back ? weight : 0.0f;
      ASSERT_NEAR(out[2 * k], expected, 1e-7f) << int(c.depth) << " at " << k;
    }
  }
}

TEST(FlangerDevice, MixModes) {
  // Delay of 11 frames exactly; left input ramps, right input is constant.
  const int32_t frames = 30;
  std::vector<float> input(2 * frames);
  for (int32_t k = 0; k < frames; ++k) {
    input[2 * k] = 0.01f * (k + 1);
    input[2 * k + 1] = -0.3f;
  }
  struct Case {
    uint8_t mode;
    float (*mix)(float x, float v);
  };
  const Case cases[] = {
      {0, [](float, float v) { return v; }},       {1, [](float x, float v) { return x + v; }},
      {2, [](float x, float v) { return x - v; }}, {3, [](float x, float v) { return v - x; }},
      {4, [](float x, float v) { return x * v; }}, {7, [](float x, float) { return x; }},
  };
  for (const Case& c : cases) {
    auto* flanger = makeTestDevice<FlangerDevice>(8, Rows{{0, 10, c.mode}});
    flanger->tick();
    const std::vector<float> out = run(flanger, input);
    for (int32_t k = 0; k < frames; ++k) {
      const float v = k >= 11 ? input[2 * (k - 11)] : 0.0f;
      ASSERT_NEAR(out[2 * k], c.mix(input[2 * k], v), 1e-6f) << int(c.mode) << " at " << k;
      ASSERT_NEAR(out[2 * k + 1], c.mix(input[2 * k + 1], v), 1e-6f) << int(c.mode) << " at " << k;
    }
  }
}

// The flanger frame by frame as described, with the sine in single precision, against the device
// for a sweeping delay in replace mode: every sample equal.
TEST(FlangerDevice, SweepMatchesAReferenceSampleForSample) {
  const uint8_t rate = 77, depth = 93;
  auto* flanger = makeTestDevice<FlangerDevice>(8, Rows{{rate, depth, 0}});
  flanger->tick();
  const int32_t frames = 20000;
  std::vector<float> input(2 * frames);
  for (int32_t k = 0; k < frames; ++k) input[2 * k] = static_cast<float>(std::sin(k * 0.37) * 0.8);
  const std::vector<float> out = run(flanger, input, 700);
  std::vector<float> line(88200, 0.0f);
  const float w = static_cast<float>(rate / 25.5 * 2.0 * 3.14159f / 44100.0);
  for (int32_t n = 0; n < frames; ++n) {
    const float t = static_cast<float>(static_cast<double>(n) * w);
    const double sine = static_cast<float>(std::sin(static_cast<double>(t)));
    const float d = static_cast<float>((sine + 1.1) * depth);
    const int32_t whole = static_cast<int32_t>(d);
    const float fr = static_cast<float>(static_cast<double>(d) - whole);
    const double q = static_cast<double>(n) - d;
    const double a = line[static_cast<int32_t>(q + 88200) % 88200];
    const double b = line[static_cast<int32_t>(q - 1 + 88200) % 88200];
    const float v = static_cast<float>(static_cast<float>(a * (1 - fr) + b * fr) + 1e-24f);
    line[n] = input[2 * n];
    ASSERT_EQ(out[2 * n], v) << n;
    ASSERT_EQ(out[2 * n + 1], v) << n;
  }
}

TEST(FlangerDevice, SweepMovesTheDelayWithinItsRange) {
  // Rate 254 (about 10 Hz), depth 100: the delay runs between 10 and 210 frames. A constant left
  // input ramp shows the delay as input - output.
  auto* flanger = makeTestDevice<FlangerDevice>(8, Rows{{254, 100, 2}});
  flanger->tick();
  const int32_t frames = 9000;
  std::vector<float> input(2 * frames);
  for (int32_t k = 0; k < frames; ++k) input[2 * k] = static_cast<float>(k) / 65536.0f;
  const std::vector<float> out = run(flanger, input, 1000);
  double least = 1e9, most = 0.0;
  for (int32_t k = 300; k < frames; ++k) {
    const double back = out[2 * k] * 65536.0;  // input - delayed = frames back
    least = std::min(least, back);
    most = std::max(most, back);
  }
  EXPECT_NEAR(least, 11.0, 1.5);  // 0.1 x 100 frames, read one frame further back
  EXPECT_NEAR(most, 211.0, 1.5);  // 2.1 x 100
}

TEST(CombReverbDevice, WetZeroPassesTheDryInputAndTheCombsStillFill) {
  auto* reverb = makeTestDevice<Open<CombReverbDevice>>(16, Rows{{128, 0, 100, 128, 0}});
  reverb->tick();
  std::vector<float> input(2 * 2000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01 * i);
  const std::vector<float> out = run(reverb, input);
  for (size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(out[i], static_cast<float>(input[i] * (128.0 / 255.0))) << i;
  }
  // Opening the wet level now releases what the combs stored.
  reverb->parameters()[1] = 200;
  const std::vector<float> tail = run(reverb, std::vector<float>(2 * 500, 0.0f));
  double energy = 0.0;
  for (float v : tail) energy += v * v;
  EXPECT_GT(energy, 1.0);
}

TEST(CombReverbDevice, LeftImpulseLeavesATailOnTheRight) {
  // Dry 0, wet 254, blend 255 (the comb's output is its delayed value). Left and right take
  // turns on each comb's line, so after an odd length (1139, comb 1) the left impulse is read at
  // a right sample: frame (1139 - 1) / 2.
  auto* reverb = makeTestDevice<Open<CombReverbDevice>>(16, Rows{{0, 254, 0, 0, 0}});
  reverb->tick();
  reverb->parameters()[3] = 255;
  const std::vector<float> out = run(reverb, impulse(700, 1.0f, 0.0f));
  for (int32_t k = 0; k < 569; ++k) ASSERT_NEAR(out[2 * k + 1], 0.0f, 1e-20f) << k;
  EXPECT_NEAR(out[2 * 569 + 1], 254.0 / 255.0, 1e-6);
  // Comb 0 (1116, even) returns it on the left at frame 558.
  EXPECT_NEAR(out[2 * 558], 254.0 / 255.0, 1e-6);
}

TEST(CombReverbDevice, FullFeedbackRecirculatesAtPoint98) {
  auto* reverb = makeTestDevice<Open<CombReverbDevice>>(16, Rows{{0, 254, 0, 0, 0}});
  reverb->tick();
  uint8_t* p = reverb->parameters();
  p[2] = 255;
  p[3] = 255;
  const std::vector<float> out = run(reverb, impulse(1200, 1.0f, 0.0f));
  // Comb 0 (length 1116) returns the impulse on the left at frames 558 and 1116.
  EXPECT_NEAR(out[2 * 1116] / out[2 * 558], 0.98, 1e-6);
}

TEST(CombReverbDevice, QuietNanInputReadsAsSilence) {
  auto* reverb = makeTestDevice<CombReverbDevice>(16, Rows{{200, 200, 200, 100, 0}});
  reverb->tick();
  std::vector<float> input(2 * 3000, 0.1f);
  for (int32_t k = 0; k < 3000; k += 7) input[2 * k] = std::numeric_limits<float>::quiet_NaN();
  input[11] = -std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> out = run(reverb, input);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace ruvo
