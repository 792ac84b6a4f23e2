// The output thread's tick and render path must never allocate: it runs at time-critical
// priority. Every operator new of this test program is counted while the counter is armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "fake_devices.h"
#include "music/engine.h"
#include "song_builder.h"

namespace {
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};

void* counted(std::size_t size) {
  if (armed.load()) allocations.fetch_add(1);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (armed.load()) allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

  // Sanity check that the counter sees allocations at all.
  armed = true;
  delete new int(3);
  armed = false;
  ASSERT_EQ(allocations.exchange(0), 1);

  armed = true;
  for (int step = 0; step < 40; ++step) {
    ring.advance(3000 + 37 * step);
    while (engine.freeFrames() > 0) engine.renderPass();
    engine.musicClock();
  }
  armed = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(engine.rowCounter(), 20);  // many rows and tempo changes were crossed
}

}  // namespace
}  // namespace ruvo::test
