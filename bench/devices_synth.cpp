// Cost of the synthesizer device per second of audio, at the unison counts the song uses
// (1, 2, 5 and 6 copies). Each iteration renders one second: 9 rows of 4900 frames, ticked like
// the engine does, with a note every other row so that one voice sounds and one releases.
#include <benchmark/benchmark.h>

#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"
#include "music/tables.h"

namespace ruvo {
namespace {

constexpr int32_t kRowFrames = 4900;
constexpr int32_t kRowsPerSecond = 9;
constexpr int32_t kTableRows = 200 * kRowsPerSecond;

// The pad's settings: saw, saw and triangle, low-pass swept by the LFO, release overlap.
std::vector<uint8_t> padRow(uint8_t unison, uint8_t note) {
  return {unison, 2,   90, 140, 2, 70, 143, 5, 90, 159, 50, 1,   60, 18,  60,
          50,     200, 60, 70,  0, 0,  0,   0, 10, 128, 20, 134, 0,  100, note};
}

Device* makeSynth(uint8_t unison) {
  if (noiseTable == nullptr) buildEngineTables();
  const int32_t rows = kTableRows;
  std::vector<uint8_t> columns;
  const std::vector<uint8_t> on = padRow(unison, 0x41);
  std::vector<uint8_t> next = padRow(unison, 0x45);
  for (size_t j = 0; j < on.size(); ++j) {
    for (int32_t r = 0; r < rows; ++r) columns.push_back(r % 2 == 0 ? on[j] : next[j]);
  }
  DeviceRecord record;
  record.type = 20;
  record.rowCount = rows;
  record.channelCount = 1;
  record.rowColumns = columns.data();
  record.columnCount = 30;
  record.fixedColumns = 29;
  record.perChannelColumns = 1;
  record.tableChannels = kMaxChannels;
  return standardDeviceFactory().make(record);
}

void BM_SynthSecond(benchmark::State& state) {
  Device* synth = makeSynth(static_cast<uint8_t>(state.range(0)));
  std::vector<float> buffer(2 * kRowFrames);
  int32_t row = 0;
  for (auto _ : state) {
    for (int32_t r = 0; r < kRowsPerSecond; ++r, ++row) {
      if (row == kTableRows) {  // the row table is used up: start a fresh device
        state.PauseTiming();
        synth = makeSynth(static_cast<uint8_t>(state.range(0)));
        row = 0;
        state.ResumeTiming();
      }
      synth->tick();
      synth->render(buffer.data(), kRowFrames, 1.0f);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthSecond)->Arg(1)->Arg(2)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvo
