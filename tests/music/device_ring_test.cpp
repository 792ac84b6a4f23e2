// The Linux audio device ring, on SDL's dummy driver (which consumes audio at the real rate
// without hardware): the play cursor must move with what the device consumed, and the audio it
// consumes must be the ring's own bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// The output thread writes the ring while the device's own thread plays it. Whatever is written
// and unlocked ahead of the play cursor must reach the player intact, and the player must never
// write into the ring. (Under ThreadSanitizer this also checks that an unlock orders the writes
// before the player's reads of them.)
TEST(DeviceRing, WritesAheadOfThePlayCursorStayIntactWhileItPlays) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<AudioRing> ring(openDeviceRing());
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(ring, nullptr);
  ASSERT_TRUE(ring->play());
  // 50 ms of audio, 100 ms ahead of the cursor each pass: the player reaches every pass's bytes
  // a few passes later.
  const uint32_t ahead = 4410 * kFrameBytes;
  const uint32_t bytes = 2205 * kFrameBytes;
  uint32_t lastOffset = 0;
  for (int pass = 0; pass < 40; ++pass) {
    lastOffset = (ring->playCursor() + ahead) % kRingBytes;
    RingRegions regions;
    ASSERT_TRUE(ring->lock(lastOffset, bytes, regions));
    std::memset(regions.first, 0x5A, regions.firstBytes);
    if (regions.second != nullptr) std::memset(regions.second, 0x5A, regions.secondBytes);
    ring->unlock(regions);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ring->stop();
  const auto* ringBytes =
      reinterpret_cast<const uint8_t*>(static_cast<MemoryRing*>(ring.get())->samples());
  uint32_t changed = 0;
  for (uint32_t i = 0; i < bytes; ++i) changed += ringBytes[(lastOffset + i) % kRingBytes] != 0x5A;
  EXPECT_EQ(changed, 0u);
}

}  // namespace
}  // namespace ruvo
