// The stretch mode's old grain (head B) must never be read outside the recording buffer.
//
// Head B takes head A's position at every grain jump, and head A keeps counting while it is past
// the recorded region (the output is silent then). When rows change the grain length so that no
// jump falls due for a long time, head A runs far past the recording; the next jump hands that
// position to head B while head A restarts at a small grain start, and the crossfade then reads
// the old grain from beyond the end of the buffer. Nothing is ever recorded past 88,200 frames,
// so the old grain is silence there.
//
// The out-of-range cases read just past the buffer's end: an AddressSanitizer build (the
// linux-asan preset) reports them; an ordinary build reads whatever lies behind the allocation.
#include <gtest/gtest.h>

#include <vector>

#include "device_fixture.h"
#include "devices/glitch_device.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Open;
using test::Rows;

constexpr int32_t kRecorded = GlitchDevice::kStretchRecordFrames;

float inputAt(int32_t frame, int32_t channel) {
  return static_cast<float>(0.25 + (frame % 997) / 2000.0 + (channel ? 0.125 : 0.0));
}

// Renders from the device's current frame up to (not including) `until`, feeding the traceable
// input. The grain length alternates between 2032 and 2024 frames so that no block contains a
// multiple of it: no grain jump happens and head A runs on undisturbed.
void runWithoutJumps(Open<GlitchDevice>& glitch, uint32_t until) {
  std::vector<float> block;
  while (glitch.frameCounter() < until) {
    const uint32_t n = glitch.frameCounter();
    const uint8_t grainByte = n % 2032 != 0 ? 254 : 253;
    const uint32_t grain = grainByte * 8u;
    const uint32_t nextJump = (n / grain + 1) * grain;
    const uint32_t end = nextJump < until ? nextJump : until;
    const int32_t frames = static_cast<int32_t>(end - n);
    block.assign(2 * static_cast<size_t>(frames), 0.0f);
    for (int32_t k = 0; k < frames; ++k) {
      block[2 * k] = inputAt(static_cast<int32_t>(n) + k, 0);
      block[2 * k + 1] = inputAt(static_cast<int32_t>(n) + k, 1);
    }
    glitch.parameters()[7] = grainByte;
    ASSERT_EQ(glitch.render(block.data(), frames, 1.0f), 1);
  }
}

TEST(GlitchStretch, OldGrainBeyondTheRecordingIsSilence) {
  struct Case {
    uint32_t jumpFrame;  // head B takes this position at the jump
    uint8_t grainByte;   // a grain length that divides jumpFrame, so the jump happens there
  };
  const Case cases[] = {
      {100008, 1},  // inside the buffer, past the recorded region: reads recorded zeros
      {132296, 1},  // the last grain frames still inside the buffer
      // Past the end of the 132,300-frame buffer: read as silence, never from the buffer.
      {132304, 1},
      {132320, 5},
  };
  for (const Case& c : cases) {
    auto& glitch = *makeTestDevice<Open<GlitchDevice>>(19, Rows{{4, 1, 1, 0, 0, 0, 0, 254}});
    glitch.tick();
    runWithoutJumps(glitch, c.jumpFrame);
    ASSERT_EQ(glitch.frameCounter(), c.jumpFrame);

    // The jump: head B = head A = jumpFrame, head A = grain start = 0 (speed 0). Over the grain
    // the output fades from the old grain (silence) to the first recorded frames.
    const int32_t grain = c.grainByte * 8;
    glitch.parameters()[7] = c.grainByte;
    std::vector<float> block(2 * static_cast<size_t>(grain), 0.0f);
    ASSERT_EQ(glitch.render(block.data(), grain, 1.0f), 1);
    for (int32_t k = 0; k < grain; ++k) {
      const double v = static_cast<float>(k / 64.0);
      for (int32_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(block[2 * k + ch], static_cast<float>(inputAt(k, ch) * v))
            << "jump at " << c.jumpFrame << ", frame " << k << ", channel " << ch;
      }
    }
  }
}

}  // namespace
}  // namespace ruvo
