// Writes small songs byte by byte for the tests: header, types, render order, connections and
// the device records, with offsets of the interesting fields kept for checking error messages.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "devices/standard_devices.h"

namespace ruvo::test {

// Row widths of the standard device types; a byte that is not one writes no row table.
struct TypeWidth {
  int fixed;
  int perChannel;
  bool usesChannels;
};
inline TypeWidth typeWidth(uint8_t type) {
  const DeviceType* known = standardDeviceType(type);
  if (known == nullptr) return {0, 0, false};
  return {known->layout.fixedColumns, known->layout.perChannelColumns, known->layout.usesChannels};
}

struct DeviceSpec {
  uint8_t type = 2;
  uint16_t startRow = 0;
  uint16_t endRow = 65535;
  uint16_t rows = 1;
  uint8_t channelByte = 1;
  std::vector<uint8_t> prefix;
  // Column-major row table; when empty, rows x width bytes of `fill` are written.
  std::vector<uint8_t> columns;
  uint8_t fill = 0;
};

inline DeviceSpec device(uint8_t type, uint8_t channelByte = 1, std::vector<uint8_t> prefix = {},
                         uint16_t rows = 1, uint8_t fill = 0) {
  DeviceSpec field;
  field.type = type;
  field.channelByte = channelByte;
  field.prefix = std::move(prefix);
  field.rows = rows;
  field.fill = fill;
  return field;
}

class SongBuilder {
 public:
  uint8_t bpm = 135;
  uint8_t rowsPerBeat = 4;
  uint32_t rowTotal = 16;
  // Tempo table rows (gain, rowsPerBeat, bpm); empty means K = 0.
  std::vector<uint8_t> tempoGain, tempoRowsPerBeat, tempoBpm;
  std::vector<DeviceSpec> devices;   // devices 1..N-1
  std::vector<uint8_t> order;        // empty: 1..N-1 in index order, then 0
  std::vector<uint8_t> connections;  // source, destination, level triples
  std::vector<uint8_t> trailing;     // bytes written after the last record

  // Offsets found while building.
  uint32_t typesOffset = 11;
  uint32_t orderOffset = 0;
  uint32_t connectionsOffset = 0;       // of the first connection record
  std::vector<uint32_t> recordOffsets;  // per device index (0 = tempo table)

  int add(const DeviceSpec& field) {
    devices.push_back(field);
    return static_cast<int>(devices.size());
  }
  void connect(uint8_t source, uint8_t destination, uint8_t level = 255) {
    connections.insert(connections.end(), {source, destination, level});
  }
  void addTempoRow(uint8_t gain, uint8_t rowsPerBeatByte, uint8_t bpmByte) {
    tempoGain.push_back(gain);
    tempoRowsPerBeat.push_back(rowsPerBeatByte);
    tempoBpm.push_back(bpmByte);
  }

  static int columnsFor(const DeviceSpec& field) {
    TypeWidth width = typeWidth(field.type);
    int channels = width.usesChannels ? field.channelByte : 1;
    return width.fixed + width.perChannel * channels;
  }

  std::vector<uint8_t> build() {
    std::vector<uint8_t> out = {'Q', 'Z', 'D', 0, bpm, rowsPerBeat};
    put32(out, rowTotal);
    const int n = static_cast<int>(devices.size()) + 1;
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(0);
    for (const DeviceSpec& field : devices) out.push_back(field.type);
    orderOffset = static_cast<uint32_t>(out.size());
    if (order.empty()) {
      for (int i = 1; i < n; ++i) out.push_back(static_cast<uint8_t>(i));
      out.push_back(0);
    } else {
      out.insert(out.end(), order.begin(), order.end());
    }
    out.push_back(static_cast<uint8_t>(connections.size() / 3));
    connectionsOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), connections.begin(), connections.end());
    recordOffsets.assign(1, static_cast<uint32_t>(out.size()));
    put16(out, static_cast<uint16_t>(tempoGain.size()));
    out.insert(out.end(), tempoGain.begin(), tempoGain.end());
    out.insert(out.end(), tempoRowsPerBeat.begin(), tempoRowsPerBeat.end());
    out.insert(out.end(), tempoBpm.begin(), tempoBpm.end());
    for (const DeviceSpec& field : devices) {
      recordOffsets.push_back(static_cast<uint32_t>(out.size()));
      writeRecord(out, field);
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
  }

  static void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

 private:
  static void writeRecord(std::vector<uint8_t>& out, const DeviceSpec& field) {
    put16(out, field.startRow);
    put16(out, field.endRow);
    put16(out, field.rows);
    out.push_back(field.channelByte);
    out.insert(out.end(), field.prefix.begin(), field.prefix.end());
    if (!field.columns.empty()) {
      out.insert(out.end(), field.columns.begin(), field.columns.end());
    } else {
      out.insert(out.end(), static_cast<size_t>(field.rows) * columnsFor(field), field.fill);
    }
  }
};

// Prefix builders for the three types that carry one.
inline std::vector<uint8_t> rawSamplerPrefix(uint32_t length) {
  std::vector<uint8_t> p(20, 0);
  p.push_back(1);  // boundary mode
  p.push_back(0);  // raw
  SongBuilder::put32(p, length);
  for (uint32_t i = 0; i < length; ++i) SongBuilder::put16(p, static_cast<uint16_t>(i * 100));
  return p;
}
inline std::vector<uint8_t> compressedSamplerPrefix(uint32_t size, uint32_t length) {
  std::vector<uint8_t> p(20, 0);
  p.push_back(0);
  p.push_back(1);  // compressed
  SongBuilder::put32(p, size);
  SongBuilder::put32(p, length);
  p.insert(p.end(), size, 0x5A);
  return p;
}
inline std::vector<uint8_t> sampleBlock(const std::vector<std::pair<uint8_t, uint32_t>>& slots) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(slots.size())};
  for (auto [slot, size] : slots) {
    p.push_back(slot);
    SongBuilder::put32(p, size);
    SongBuilder::put32(p, size * 4);  // decoded capacity
    p.insert(p.end(), 20, 0);
    p.insert(p.end(), size, 0x33);
  }
  return p;
}
inline std::vector<uint8_t> bankHeader() {
  std::vector<uint8_t> p = {1, 60};
  SongBuilder::put32(p, 1000);
  SongBuilder::put32(p, 0);
  SongBuilder::put32(p, 100);
  return p;
}

}  // namespace ruvo::test
