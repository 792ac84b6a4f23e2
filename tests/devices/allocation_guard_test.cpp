// tick and render run on the audio thread at time-critical priority: they must not allocate.
// Every operator new of this test program is counted while armed, and the heap's use is compared
// around the calls (the runtime heap does not go through operator new).
#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

#include "device_fixture.h"
#include "devices/standard_devices.h"
#include "music/tables.h"
#include "support/allocation_counter.h"

namespace ruvo {
namespace {

// Three rows per type that exercise its modes: notes and releases, triggers, mode switches.
struct TypeRows {
  uint8_t type;
  test::Rows rows;
};

std::vector<uint8_t> synthRow(uint8_t note, uint8_t glide, uint8_t filterMode) {
  return {6, 1,   200, 128, 4, 150, 140, 5, 100, 116, 30, filterMode, 200,   40,  1,
          2, 180, 3,   4,   1, 2,   100, 3, 5,   200, 20, 150,        glide, 128, note};
}

TEST(DeviceRealTime, TickAndRenderNeverAllocate) {
  if (noiseTable == nullptr) buildEngineTables();
  const TypeRows types[] = {
      {1,
       {{43, 4, 10, 224, 20, 100, 30, 100, 5, 128, 10, 64, 20, 200, 254, 100, 200},
        std::vector<uint8_t>(17, 255),
        {43, 4, 0, 224, 0, 100, 30, 100, 0, 128, 0, 64, 0, 200, 254, 100, 200}}},
      {2, {{100, 200}, {255, 255}, {0, 30}}},
      {4, {{1, 40, 10}, {2, 255, 255}, {3, 100, 200}}},
      {5,
       {{100, 100, 200, 200, 3, 4, 0, 0, 100, 100},
        std::vector<uint8_t>(10, 255),
        {100, 100, 200, 200, 1, 2, 0, 0, 100, 100}}},
      {6, {{51, 2, 255 - 1}, {255, 255, 255}, {200, 4, 20}}},
      {9,
       {{60, 200, 0, 100, 50, 30, 60, 120, 10},
        std::vector<uint8_t>(9, 255),
        {129, 128, 254, 10, 50, 30, 60, 120, 10}}},
      {15, {{10, 128, 200}, {255, 255, 255}, {100, 20, 250}}},
      {19,
       {{1, 2, 1, 0, 10, 9, 100, 10},
        {2, 255, 255, 1, 255, 255, 255, 255},
        {4, 255, 255, 255, 255, 255, 254, 255}}},
      {20, {synthRow(0x41, 0, 1), synthRow(0x45, 0, 3), synthRow(255, 20, 6)}},
      {22, {{200, 100, 230, 40, 128}, std::vector<uint8_t>(5, 255), {100, 200, 254, 0, 200}}},
      {24,
       {{200, 100, 100, 50, 100, 100, 64, 5},
        std::vector<uint8_t>(8, 255),
        {200, 100, 100, 50, 100, 100, 64, 6}}},
  };
  const DeviceFactory& factory = standardDeviceFactory();
  std::vector<float> buffer(2 * 4900, 0.1f);
  for (const TypeRows& t : types) {
    const test::TestRecord made = test::testRecord(t.type, t.rows);
    Device* device = factory.make(made.record);
    ASSERT_NE(device, nullptr) << int(t.type);
    const size_t heapInUse = mallinfo2().uordblks;
    test::AllocationWatch watch;
    for (size_t row = 0; row < t.rows.size() + 1; ++row) {
      device->tick();
      for (int32_t frames : {1, 7, 4900 - 8}) device->render(buffer.data(), frames, 1.0f);
    }
    EXPECT_EQ(watch.count(), 0) << "type " << int(t.type);
    EXPECT_EQ(mallinfo2().uordblks, heapInUse) << "type " << int(t.type);
  }
}

}  // namespace
}  // namespace ruvo
