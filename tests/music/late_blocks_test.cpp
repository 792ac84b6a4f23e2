// Late blocks: a player that takes audio the writer has not yet written into the ring.
#include <gtest/gtest.h>

#include "music/audio_ring.h"

namespace ruvo {
namespace {

class PlayedRing : public MemoryRing {
 public:
  void playBlock(uint32_t frames) {
    acquireWrites();
    notePlayed(frames);
  }
  void write(uint32_t frames) {
    RingRegions regions;
    ASSERT_TRUE(lock(written_ * kFrameBytes % kRingBytes, frames * kFrameBytes, regions));
    unlock(regions);
    written_ += frames;
  }

 private:
  uint32_t written_ = 0;
};

TEST(LateBlocks, CountsOnlyBlocksThatReachPastWhatWasWritten) {
  PlayedRing ring;
  // The ring starts as one full length of silence: playing all of it is on time.
  ring.playBlock(kRingFrames - 1024);
  ring.playBlock(1024);
  EXPECT_EQ(ring.lateBlocks(), 0u);
  ring.playBlock(1);
  EXPECT_EQ(ring.lateBlocks(), 1u);
  // The writer catches up and keeps ahead: nothing more is late, even across the ring's end.
  ring.write(50000);
  for (int i = 0; i < 40; ++i) {
    ring.write(1024);
    ring.playBlock(1024);
  }
  EXPECT_EQ(ring.lateBlocks(), 1u);
  // A wrapping write counts both of its regions.
  ring.write(kRingFrames - 100);
  ring.playBlock(kRingFrames - 200);
  EXPECT_EQ(ring.lateBlocks(), 1u);
}

TEST(LateBlocks, AWriterThatStallsMakesEveryFollowingBlockLate) {
  PlayedRing ring;
  ring.write(2048);
  ring.playBlock(kRingFrames);  // the silence
  ring.playBlock(2048);         // what was written
  EXPECT_EQ(ring.lateBlocks(), 0u);
  for (int i = 0; i < 5; ++i) ring.playBlock(512);
  EXPECT_EQ(ring.lateBlocks(), 5u);
}

}  // namespace
}  // namespace ruvo
