// Small helpers for device tests: a device made from row-major rows, and block rendering.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "devices/standard_devices.h"
#include "music/device.h"
#include "music/device_factory.h"
#include "music/song.h"

namespace ruvo::test {

using Rows = std::vector<std::vector<uint8_t>>;

// The record of a device of `type` whose row table holds `rows` (each row: the fixed columns,
// then the channel columns), framed as the loader would frame it. `bytes` backs the record.
struct TestRecord {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> prefix;
  DeviceRecord record;
};

// `prefix` is the record's type-specific prefix (types 18, 21 and 23).
inline TestRecord testRecord(uint8_t type, const Rows& rows, int32_t channels = 1,
                             std::vector<uint8_t> prefix = {}) {
  const DeviceLayout& layout = standardDeviceType(type)->layout;
  const int32_t columns = layout.fixedColumns + layout.perChannelColumns * channels;
  const int32_t count = static_cast<int32_t>(rows.size());
  TestRecord out;
  out.bytes.assign(static_cast<size_t>(columns) * count, 0);
  for (int32_t r = 0; r < count; ++r) {
    EXPECT_EQ(static_cast<int32_t>(rows[r].size()), columns) << "row " << r;
    for (int32_t j = 0; j < columns && j < static_cast<int32_t>(rows[r].size()); ++j) {
      out.bytes[static_cast<size_t>(j) * count + r] = rows[r][j];
    }
  }
  out.prefix = std::move(prefix);
  DeviceRecord& record = out.record;
  record.type = type;
  record.gating = layout.gating;
  record.prefix = out.prefix.empty() ? nullptr : out.prefix.data();
  record.prefixSize = static_cast<uint32_t>(out.prefix.size());
  record.rowCount = count;
  record.channelCount = channels;
  record.rowColumns = out.bytes.data();
  record.columnCount = columns;
  record.fixedColumns = layout.fixedColumns;
  record.perChannelColumns = layout.perChannelColumns;
  record.tableChannels = layout.tenChannelRows ? kMaxChannels : channels;
  return out;
}

template <typename T>
T* makeTestDevice(uint8_t type, const Rows& rows, int32_t channels = 1,
                  std::vector<uint8_t> prefix = {}) {
  const TestRecord made = testRecord(type, rows, channels, std::move(prefix));
  return static_cast<T*>(makeDevice<T>(made.record));
}

// A device type with its current parameters open to the test, for values a row cannot set
// (255 in a row means "keep").
template <typename T>
struct Open : T {
  using T::T;
  uint8_t* parameters() { return this->params; }
};

// Interleaved stereo block, zero-filled.
struct Block {
  explicit Block(int32_t frames) : samples(2 * static_cast<size_t>(frames), 0.0f) {}
  float* data() { return samples.data(); }
  int32_t frames() const { return static_cast<int32_t>(samples.size() / 2); }
  float& left(int32_t k) { return samples[2 * k]; }
  float& right(int32_t k) { return samples[2 * k + 1]; }
  std::vector<float> samples;
};

}  // namespace ruvo::test
