// The output thread's tick and render path must never allocate: it runs at time-critical
// priority. Every operator new of this test program is counted while the counter is armed.
#include <gtest/gtest.h>

#include <vector>

#include "fake_devices.h"
#include "music/engine.h"
#include "song_builder.h"
#include "support/allocation_counter.h"

namespace ruvo::test {
namespace {

TEST(RenderPath, TicksRowsAndBlocksWithoutAllocating) {
  SongBuilder builder;
  builder.addTempoRow(200, 4, 140);
  builder.addTempoRow(255, 8, 255);
  for (int i = 0; i < 6; ++i) builder.add(device(20, 2, {}, 8, static_cast<uint8_t>(10 + i)));
  builder.add(device(22));
  builder.add(device(4));
  for (uint8_t d = 1; d <= 6; ++d) builder.connect(d, 7, 200);
  builder.connect(7, 8, 255);
  builder.connect(8, 0, 255);
  std::vector<uint8_t> bytes = builder.build();
  SteppedRing ring;
  VirtualClock clock;
  MusicEngine engine;
  engine.attach(&ring, &clock);
  SongError error;
  ASSERT_TRUE(engine.load(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), error))
      << error.message;

  {
    // Sanity check that the counter sees allocations at all.
    AllocationWatch watch;
    ::operator delete(::operator new(sizeof(int)));  // a direct call cannot be elided
    ASSERT_EQ(watch.count(), 1);
  }
  AllocationWatch watch;
  for (int step = 0; step < 40; ++step) {
    ring.advance(3000 + 37 * step);
    while (engine.freeFrames() > 0) engine.renderPass();
    engine.musicClock();
  }
  EXPECT_EQ(watch.count(), 0);
  EXPECT_GT(engine.rowCounter(), 20);  // many rows and tempo changes were crossed
}

}  // namespace
}  // namespace ruvo::test
