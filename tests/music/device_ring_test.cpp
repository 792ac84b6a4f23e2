// The Linux audio device ring, on SDL's dummy driver (which consumes audio at the real rate
// without hardware): the play cursor must move with what the device consumed, and the audio it
// consumes must be the ring's own bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "music/engine.h"

namespace ruvo {
namespace {

TEST(DeviceRing, CursorAdvancesWithPlaybackInWholeFramesAndHoldsWhenPaused) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<AudioRing> ring(openDeviceRing());
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->playCursor(), 0u);  // nothing plays before play()
  ASSERT_TRUE(ring->play());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ring->playCursor() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ring->stop();
  uint32_t cursor = ring->playCursor();
  EXPECT_GT(cursor, 0u);
  EXPECT_LT(cursor, kRingBytes);
  EXPECT_EQ(cursor % kFrameBytes, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ring->playCursor(), cursor);  // paused: the cursor holds
}

}  // namespace
}  // namespace ruvo
