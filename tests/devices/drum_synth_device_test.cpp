#include "devices/drum_synth_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "devices/dsp.h"
#include "music/tables.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

constexpr uint8_t K = 255;  // keep

// A row of 17 bytes: the 14 sound bytes, then the tone, snare and hi-hat triggers.
std::vector<uint8_t> drumRow(std::vector<uint8_t> sound, uint8_t tone, uint8_t snare,
                             uint8_t hiHat) {
  sound.resize(14, K);
  sound.push_back(tone);
  sound.push_back(snare);
  sound.push_back(hiHat);
  return sound;
}

const std::vector<uint8_t> kSound = {43, 4, 10, 224, 20, 100, 30, 100, 5, 128, 10, 64, 5, 200};

class DrumSynthTest : public ::testing::Test {
 protected:
  void SetUp() override { buildEngineTables(); }  // also restarts the noise reader
};

std::vector<float> render(DrumSynthDevice* drum, int32_t frames, int32_t* result = nullptr) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 0.5f);  // routed input is ignored
  const int32_t r = drum->render(samples.data(), frames, 1.0f);
  if (result != nullptr) *result = r;
  return samples;
}

TEST_F(DrumSynthTest, SilentDeviceStillReportsSoundAndOutputsZeros) {
  auto* drum = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(kSound, 0, 0, 0)});
  drum->tick();
  int32_t result = 0;
  for (float v : render(drum, 300, &result)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(result, 1);
}

TEST_F(DrumSynthTest, TriggerHitsOnceAndARepeatedValueHitsAgain) {
  auto* drum = makeTestDevice<DrumSynthDevice>(
      1, Rows{drumRow(kSound, 200, 0, 0), drumRow({}, K, K, K), drumRow({}, 200, K, K)});
  drum->tick();
  render(drum, 100);
  EXPECT_EQ(drum->parameters()[14], 0);  // consumed
  const float afterHit = drum->tone().position;
  drum->tick();  // keep: no new hit
  render(drum, 100);
  EXPECT_GT(drum->tone().position, afterHit);
  drum->tick();  // the same value again: a new hit
  render(drum, 100);
  EXPECT_FLOAT_EQ(drum->tone().position, afterHit);
}

TEST_F(DrumSynthTest, LengthZeroSoundsForExactlyOneFrame) {
  // All three sections with length 0: one frame of sound, then the device reports silence.
  std::vector<uint8_t> sound = kSound;
  sound[4] = sound[10] = sound[12] = 0;
  sound[6] = 200;
  auto* drum = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(sound, 255 - 1, 200, 200)});
  drum->tick();
  int32_t result = 0;
  const std::vector<float> out = render(drum, 10, &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out[0], 0.0f);
  EXPECT_EQ(out[0], out[1]);
  for (int32_t k = 1; k < 10; ++k) EXPECT_EQ(out[2 * k], 0.0f) << k;
  render(drum, 10, &result);
  EXPECT_EQ(result, 0);
}

TEST_F(DrumSynthTest, HiHatAndSnareReadTheSharedNoiseInFrameOrder) {
  // Hi-hat and snare (pure noise, share 0) triggered; the tone is silent at phase 0.
  std::vector<uint8_t> sound = kSound;
  sound[7] = 0;
  auto* drum = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(sound, 0, 128, 255 - 1)});
  drum->tick();
  const std::vector<float> out = render(drum, 2);
  auto noise = [](int32_t index) { return static_cast<float>((noiseTable[index] - 0.5) * 2.0); };
  for (int32_t k = 0; k < 2; ++k) {
    const double hiHat =
        (254 / 255.0f) *
        static_cast<double>(static_cast<float>(curveLookup(200 * 256, k * (256.0f / 5 / 44100)) *
                                               static_cast<double>(noise(1 + 2 * k))));
    const double snare =
        (128 / 255.0f) *
        static_cast<double>(static_cast<float>(curveLookup(64 * 256, k * (256.0f / 10 / 44100)) *
                                               static_cast<double>(noise(2 + 2 * k))));
    EXPECT_NEAR(out[2 * k], hiHat + snare, 1e-6) << k;
  }
}

TEST_F(DrumSynthTest, ToneStartsBelowZeroHertzWithTheSongsBassDrum) {
  auto* drum = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(kSound, 200, 0, 0)});
  drum->tick();
  render(drum, 1);
  const float curveStart = static_cast<float>(65533 / 65535.0);
  EXPECT_EQ(curveLookup(224 * 256, 0.0f), curveStart);
  const float frequency = static_cast<float>(86.0 - 838.5 * static_cast<double>(curveStart));
  EXPECT_NEAR(frequency, -752.47f, 0.01f);
  // One frame advances the phase by half the frequency over the sample rate: backwards.
  EXPECT_EQ(drum->tone().phase, static_cast<float>(frequency * 0.5 / 44100.0));
}

TEST_F(DrumSynthTest, PitchGridRestartsAtEveryBlock) {
  auto* split = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(kSound, 200, 0, 0)});
  auto* whole = makeTestDevice<DrumSynthDevice>(1, Rows{drumRow(kSound, 200, 0, 0)});
  split->tick();
  whole->tick();
  std::vector<float> a = render(split, 5);
  const std::vector<float> b = render(split, 5);
  a.insert(a.end(), b.begin(), b.end());
  const std::vector<float> c = render(whole, 10);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(a[2 * k], c[2 * k]) << k;
  // From frame 5 the split device reads a newer pitch: the tone differs.
  EXPECT_NE(a[2 * 6], c[2 * 6]);
  EXPECT_NE(split->tone().phase, whole->tone().phase);
}

}  // namespace
}  // namespace ruvo
