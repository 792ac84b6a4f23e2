// Cost per second of audio of the device types the song held in the program does not use: the
// flanger, comb reverb and comb filter on a routed signal, and the instruments playing a new note
// on every channel at every row. Every iteration renders one second (9 rows of 4900 frames).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"
#include "music/tables.h"

namespace ruvo {
namespace {

// 9 rows of 4900 frames make one second at 44100 Hz.
constexpr int32_t kRowFrames = 4900;
constexpr int32_t kRowsPerSecond = 9;
// The table never runs out, because a run ticks 9 rows per iteration.
constexpr int32_t kTableRows = 20000;  // more rows than any run ticks

// Appends little-endian bytes: 44100 (0x0000AC44) becomes 44 AC 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A device whose table holds `rows` (row-major here); the record's bytes live for the whole run.
Device* makeDevice(uint8_t type, const std::vector<std::vector<uint8_t>>& rows,
                   int32_t channels = 1, std::vector<uint8_t> prefix = {}) {
  if (noiseTable == nullptr) buildEngineTables();
  const DeviceLayout& layout = standardDeviceType(type)->layout;
  const int32_t count = static_cast<int32_t>(rows.size());
  // `rows` must not be empty; the column count comes from its first row.
  const int32_t columns = static_cast<int32_t>(rows[0].size());
  // Transposes the table so that all rows of column j sit together from j × count. With 3 rows,
  // row 1 of column 2 lands at index 7. The vector is never freed, so the bytes outlive the
  // device.
  auto* columnMajor = new std::vector<uint8_t>(static_cast<size_t>(columns) * count);
  for (int32_t r = 0; r < count; ++r) {
    for (int32_t j = 0; j < columns; ++j)
      (*columnMajor)[static_cast<size_t>(j) * count + r] = rows[r][j];
  }
  auto* prefixBytes = new std::vector<uint8_t>(std::move(prefix));
  DeviceRecord record;
  record.type = type;
  record.rowCount = count;
  record.channelCount = channels;
  record.rowColumns = columnMajor->data();
  record.columnCount = columns;
  record.fixedColumns = layout.fixedColumns;
  record.perChannelColumns = layout.perChannelColumns;
  // Layouts with ten-channel rows always take kMaxChannels channels' worth of columns, whatever
  // the channel count.
  record.tableChannels = layout.tenChannelRows ? kMaxChannels : channels;
  // An empty prefix is passed as nullptr with size 0.
  record.prefix = prefixBytes->empty() ? nullptr : prefixBytes->data();
  record.prefixSize = static_cast<uint32_t>(prefixBytes->size());
  return standardDeviceFactory().make(record);
}

// Rows of the fixed bytes followed, per channel, by a note that changes at every row.
std::vector<std::vector<uint8_t>> noteRows(std::vector<uint8_t> fixed, int32_t channels) {
  static const uint8_t kNotes[] = {0x41, 0x45, 0x48, 0x4A, 0x51, 0x38, 0x43, 0x46};
  std::vector<std::vector<uint8_t>> rows(kTableRows);
  for (int32_t r = 0; r < kTableRows; ++r) {
    // Only row 0 carries the fixed values; every later row fills those columns with 255.
    rows[r] = r == 0 ? fixed : std::vector<uint8_t>(fixed.size(), 255);
    // Each channel is three steps ahead of the one before in the note cycle. For example, row 2 on
    // channel 1 picks index (2 + 3) % 8 = 5, which is 0x38.
    for (int32_t c = 0; c < channels; ++c) rows[r].push_back(kNotes[(r + 3 * c) % 8]);
  }
  return rows;
}

// Without routed input the buffer stays silent, so the instrument's own output is what gets
// measured.
void renderSeconds(benchmark::State& state, Device* device, bool routedInput) {
  std::vector<float> input(2 * kRowFrames, 0.0f);
  if (routedInput) {
    for (size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<float>(0.4 * std::sin(i * 0.013));
  }
  std::vector<float> buffer(input.size());
  for (auto _ : state) {
    for (int32_t r = 0; r < kRowsPerSecond; ++r) {
      state.PauseTiming();
      buffer = input;
      state.ResumeTiming();
      device->tick();
      device->render(buffer.data(), kRowFrames, 1.0f);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// `count` samples of a sine at amplitude 12000 with a step of 0.05 rad, each stored as two
// little-endian bytes. 44100 samples make 88200 bytes.
std::vector<uint8_t> sineBytes(uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(0.05 * i)));
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// Granular rows: a grain every 346 samples with half-second grains, so about 60 overlap a voice.
std::vector<uint8_t> grainParams(bool bank) {
  std::vector<uint8_t> p = {1, 128, 20, 220, 40, 150};
  // The bank variant has one extra byte at index 6; everything after it moves along by one.
  if (bank) p.push_back(60);
  p.insert(p.end(), {60, 60, 200, 50, 60, 0, 0, 254, 160, 30});
  return p;
}

void BM_Flanger(benchmark::State& s) { renderSeconds(s, makeDevice(8, {{30, 60, 1}}), true); }
void BM_CombReverb(benchmark::State& s) {
  renderSeconds(s, makeDevice(16, {{200, 150, 200, 100, 0}}), true);
}
void BM_CombFilter(benchmark::State& s) {
  renderSeconds(s, makeDevice(25, {{40, 200, 100}}), true);
}
void BM_MonoSynthFiltered(benchmark::State& s) {
  renderSeconds(s, makeDevice(3, noteRows({2, 4, 200, 150, 140, 1, 60, 100, 20, 100}, 1)), false);
}
// Four channels, both oscillators, the filter sweeping.
void BM_PolySynth4Channels(benchmark::State& s) {
  renderSeconds(
      s,
      makeDevice(
          7, noteRows({130, 2, 4, 200, 150, 120, 1, 2, 150, 10, 20, 1, 100, 128, 20, 100, 80}, 4),
          4),
      false);
}
void BM_SawSynth4Channels(benchmark::State& s) {
  renderSeconds(
      s, makeDevice(17, noteRows({130, 120, 1, 2, 150, 10, 20, 1, 100, 128, 20, 100, 80}, 4), 4),
      false);
}
void BM_Sampler2Channels(benchmark::State& s) {
  // The prefix is 20 zero bytes, then 1 and 0, then the 32-bit value 44100, then the 88200 sample
  // bytes.
  std::vector<uint8_t> prefix(20, 0);
  prefix.push_back(1);
  prefix.push_back(0);
  put32(prefix, 44100);
  const std::vector<uint8_t> samples = sineBytes(44100);
  prefix.insert(prefix.end(), samples.begin(), samples.end());
  renderSeconds(s, makeDevice(21, noteRows(grainParams(false), 2), 2, prefix), false);
}
void BM_BankSampler2Channels(benchmark::State& s) {
  // mkdtemp replaces the X's with a unique name and creates the folder.
  char pattern[] = "/tmp/ruvo-bench-bank-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  mkdir((dir + "/ruvo").c_str(), 0700);
  // The bank file is 16 zero bytes, the 32-bit value 88200, then 88200 sample bytes.
  std::vector<uint8_t> bank(16, 0);
  put32(bank, 88200);
  const std::vector<uint8_t> samples = sineBytes(44100);
  bank.insert(bank.end(), samples.begin(), samples.end());
  const std::string file = dir + "/ruvo/gm.dls";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(bank.data(), 1, bank.size(), f);
  std::fclose(f);
  // XDG_DATA_HOME points at the temporary folder only while the device is made. The variable is
  // unset and the files removed before any rendering.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  std::vector<uint8_t> header = {1, 60};
  put32(header, 16);
  put32(header, 1000);
  put32(header, 40000);
  Device* device = makeDevice(23, noteRows(grainParams(true), 2), 2, header);
  unsetenv("XDG_DATA_HOME");
  std::remove(file.c_str());
  rmdir((dir + "/ruvo").c_str());
  rmdir(dir.c_str());
  renderSeconds(s, device, false);
}
// Four channels, each a new note of a 2-second GSM sample at every row.
void BM_GsmSampler4Channels(benchmark::State& s) {
  // The format block is built byte by byte, and the block ahead of it holds the data and sample
  // sizes worked out below.
  std::vector<uint8_t> format = {0x31, 0, 1, 0};
  put32(format, 44100);
  put32(format, 8957);
  format.insert(format.end(), {65, 0, 0, 0, 2, 0, 0x40, 0x01});
  std::vector<uint8_t> block = {1, 0};
  // 276 blocks × 320 = 88320 samples, in 276 × 65 = 17940 data bytes.
  const uint32_t blocks = 276;  // 88320 samples
  put32(block, 65 * blocks);
  put32(block, 320 * blocks);
  block.insert(block.end(), format.begin(), format.end());
  // The data bytes follow the pattern (i × 77 + 13) mod 256, not recorded audio.
  for (uint32_t i = 0; i < 65 * blocks; ++i) block.push_back(static_cast<uint8_t>(i * 77 + 13));
  std::vector<std::vector<uint8_t>> rows(kTableRows);
  for (int32_t r = 0; r < kTableRows; ++r) {
    for (uint8_t c = 0; c < 4; ++c) {
      // Each channel takes five bytes, the first a note from 0x41 upward that changes on every
      // row. Channel c is c steps ahead of channel 0.
      rows[r].insert(rows[r].end(), {static_cast<uint8_t>(0x41 + (r + c) % 8), 0, 100, 255, 255});
    }
  }
  renderSeconds(s, makeDevice(18, rows, 4, block), false);
}

// Every device is rendered one second per iteration, and the timings are reported in milliseconds.
BENCHMARK(BM_Flanger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombReverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonoSynthFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolySynth4Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SawSynth4Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sampler2Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankSampler2Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsmSampler4Channels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvo
