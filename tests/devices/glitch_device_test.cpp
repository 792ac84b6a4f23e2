#include "devices/glitch_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

// A distinct value per frame and channel, so that any read of the recording can be traced.
float inputAt(int32_t frame, int32_t channel) {
  return static_cast<float>((frame % 1000) / 1000.0 + 0.0001 * (frame / 1000) +
                            (channel ? 0.5 : 0.0));
}

// Renders `frames` frames of the traceable input through the device in blocks of `block`.
std::vector<float> run(GlitchDevice* device, int32_t frames, int32_t block = 4900) {
  std::vector<float> samples(2 * static_cast<size_t>(frames));
  for (int32_t k = 0; k < frames; ++k) {
    samples[2 * k] = inputAt(k, 0);
    samples[2 * k + 1] = inputAt(k, 1);
  }
  for (int32_t start = 0; start < frames; start += block) {
    EXPECT_EQ(device->render(samples.data() + 2 * start, std::min(block, frames - start), 1.0f), 1);
  }
  return samples;
}

TEST(GlitchDevice, GateFadesOutAndInWithinEachPeriod) {
  struct Case {
    uint8_t halfPeriodByte;
    int32_t frame;
    double gain;
  };
  const Case cases[] = {
      // c = 176: no silence, the fade-out takes 100 frames, then 76 frames fade in.
      {2, 0, 1.0},
      {2, 175, 1.0},
      {2, 176, 1.0},
      {2, 275, 0.01},
      {2, 276, 0.24},
      {2, 351, 0.99},
      {2, 352, 1.0},
      {2, 352 + 200, 0.76},
      // c = 264: 100 frames of fade-out, silence, then 99 frames of fade-in.
      {3, 363, 0.01},
      {3, 364, 0.0},
      {3, 428, 0.0},
      {3, 429, 0.01},
      {3, 527, 0.99},
      // c = 88 < 100: the fade-out covers the whole second half.
      {1, 88, 1.0},
      {1, 175, 0.13},
      {1, 176, 1.0},
  };
  for (const Case& c : cases) {
    auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{1, c.halfPeriodByte, 1, 0, 0, 0, 0, 0}});
    glitch->tick();
    const std::vector<float> out = run(glitch, c.frame + 1, 97);
    for (int32_t ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(out[2 * c.frame + ch], inputAt(c.frame, ch) * c.gain, 1e-6)
          << "byte " << int(c.halfPeriodByte) << " frame " << c.frame;
    }
  }
}

TEST(GlitchDevice, LoopRepeatsTheStartForwardOrBackAndForth) {
  struct Case {
    uint8_t direction;
    int32_t frame;
    int32_t source;  // the input frame that is heard
  };
  const Case cases[] = {
      {0, 0, 0},     {0, 87, 87}, {0, 88, 0},  {0, 89, 1},  {0, 200, 24}, {0, 50000, 50000 % 88},
      {1, 87, 87},   {1, 88, 88}, {1, 89, 87}, {1, 175, 1}, {1, 176, 0},  {1, 177, 1},
      {2, 500, 500},  // any other direction passes the input
  };
  for (const Case& c : cases) {
    auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{2, 1, 1, c.direction, 0, 0, 0, 0}});
    glitch->tick();
    const std::vector<float> out = run(glitch, c.frame + 1);
    for (int32_t ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(out[2 * c.frame + ch], inputAt(c.source, ch))
          << "direction " << int(c.direction) << " frame " << c.frame;
    }
  }
}

TEST(GlitchDevice, CrushHoldsAndTruncatesTowardZero) {
  auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{3, 1, 1, 0, 10, 9, 0, 0}});
  glitch->tick();
  std::vector<float> samples;
  const float values[] = {0.3f, -0.3f, 0.9999f, -0.01f};
  for (float v : values) {
    for (int32_t k = 0; k < 9; ++k) {
      // The value changes within the hold; only the first frame of each 9 counts.
      samples.push_back(v + 0.001f * k);
      samples.push_back(-v - 0.001f * k);
    }
  }
  glitch->render(samples.data(), 36, 1.0f);
  const float expected[] = {0.296875f, -0.296875f, 0.984375f, 0.0f};
  for (int32_t hold = 0; hold < 4; ++hold) {
    for (int32_t k = 0; k < 9; ++k) {
      EXPECT_EQ(samples[2 * (9 * hold + k)], expected[hold]) << hold << "," << k;
      EXPECT_EQ(samples[2 * (9 * hold + k) + 1], -expected[hold]) << hold << "," << k;
    }
  }
}

TEST(GlitchDevice, StretchAtFullSpeedFollowsTheInputThenFallsSilent) {
  auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{4, 1, 1, 0, 0, 0, 254, 10}});
  glitch->tick();
  const std::vector<float> out = run(glitch, 88300);
  for (int32_t k = 0; k < 88200; ++k) {
    ASSERT_EQ(out[2 * k], inputAt(k, 0)) << k;
    ASSERT_EQ(out[2 * k + 1], inputAt(k, 1)) << k;
  }
  for (int32_t k = 88200; k < 88300; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
}

TEST(GlitchDevice, StretchAtZeroSpeedRepeatsTheFirstGrainWithCrossfades) {
  auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{4, 1, 1, 0, 0, 0, 0, 10}});
  glitch->tick();
  const std::vector<float> out = run(glitch, 400, 100);
  auto blend = [](int32_t a, int32_t b, int32_t u) {
    const double v = static_cast<float>(u / 64.0);
    return static_cast<float>(inputAt(a, 0) * v + inputAt(b, 0) * (1.0 - v));
  };
  for (int32_t k = 0; k < 80; ++k) EXPECT_EQ(out[2 * k], inputAt(k, 0)) << k;
  // Frame 80: head A restarts at 0, head B continues at 80 (the frame just recorded).
  EXPECT_EQ(out[2 * 80], inputAt(80, 0));
  EXPECT_EQ(out[2 * 81], blend(1, 81, 1));
  EXPECT_EQ(out[2 * 143], blend(63, 143, 63));
  EXPECT_EQ(out[2 * 144], inputAt(64, 0));
  EXPECT_EQ(out[2 * 159], inputAt(79, 0));
  // Frame 160: head B continues from head A (now at 80), head A restarts at 0 again.
  EXPECT_EQ(out[2 * 160], inputAt(80, 0));
  EXPECT_EQ(out[2 * 170], blend(10, 90, 10));
  EXPECT_EQ(out[2 * 239], inputAt(79, 0));
}

TEST(GlitchDevice, EverySwitchRestartsAndOffPassesThrough) {
  auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{2, 1, 1, 0, 0, 0, 0, 0},
                                                       {255, 255, 255, 255, 255, 255, 255, 255},
                                                       {2, 255, 255, 255, 255, 255, 255, 255},
                                                       {0, 255, 255, 255, 255, 255, 255, 255}});
  glitch->tick();
  run(glitch, 300);
  EXPECT_EQ(glitch->frameCounter(), 300u);
  glitch->tick();  // keep: the loop runs on
  run(glitch, 50);
  EXPECT_EQ(glitch->frameCounter(), 350u);
  glitch->tick();  // the same mode again: counter and recording restart
  const std::vector<float> restarted = run(glitch, 100);
  EXPECT_EQ(glitch->mode(), kGlitchLoop);
  EXPECT_EQ(restarted[2 * 10], inputAt(10, 0));  // live again within the first 88 frames
  EXPECT_EQ(restarted[2 * 90], inputAt(2, 0));
  glitch->tick();  // off
  const std::vector<float> off = run(glitch, 200);
  for (int32_t k = 0; k < 200; ++k) ASSERT_EQ(off[2 * k], inputAt(k, 0)) << k;
}

TEST(GlitchDevice, BeforeAnyRowItPassesThrough) {
  auto* glitch = makeTestDevice<GlitchDevice>(19, Rows{{255, 255, 255, 255, 255, 255, 255, 255}});
  glitch->tick();
  const std::vector<float> out = run(glitch, 100);
  for (int32_t k = 0; k < 100; ++k) ASSERT_EQ(out[2 * k + 1], inputAt(k, 1));
}

}  // namespace
}  // namespace ruvo
