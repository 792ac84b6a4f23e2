// Cost of each effect and the drum synthesizer per second of audio at the song's settings: every
// iteration renders one second (9 rows of 4900 frames) of a signal routed into the device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"
#include "music/tables.h"

namespace ruvo {
namespace {

// 9 rows × 4900 frames = 44100 frames, which is one second at 44100 Hz.
constexpr int32_t kRowFrames = 4900;
constexpr int32_t kRowsPerSecond = 9;

// A device with a one-row table (the song's effects have constant settings).
Device* makeDevice(uint8_t type, std::vector<uint8_t> row) {
  // The engine tables are built on first use; a null noiseTable means they are not built yet.
  if (noiseTable == nullptr) buildEngineTables();
  const DeviceLayout& layout = standardDeviceType(type)->layout;
  DeviceRecord record;
  record.type = type;
  record.rowCount = 1;
  record.rowColumns = row.data();
  record.columnCount = static_cast<int32_t>(row.size());
  record.fixedColumns = layout.fixedColumns;
  record.perChannelColumns = layout.perChannelColumns;
  Device* device = standardDeviceFactory().make(record);
  // The first tick happens here, outside any timing.
  device->tick();
  return device;
}

void renderSeconds(benchmark::State& state, Device* device) {
  // Interleaved stereo: 2 × 4900 floats of a sine at amplitude 0.4.
  std::vector<float> input(2 * kRowFrames);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<float>(0.4 * std::sin(i * 0.013));
  std::vector<float> buffer(input.size());
  for (auto _ : state) {
    for (int32_t r = 0; r < kRowsPerSecond; ++r) {
      // Rendering works in place, so the buffer is restored from the input untimed. Without this,
      // each row would process the previous row's output.
      state.PauseTiming();
      buffer = input;
      state.ResumeTiming();
      device->tick();
      device->render(buffer.data(), kRowFrames, 1.0f);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  // kIsRate divides the iteration count by elapsed seconds. Each iteration is one second of audio,
  // so this is how many times faster than real time the device runs. For example, 20 ms per
  // iteration gives 50.
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Each benchmark builds its device once, before the timed loop, from a type number and a single
// row of column bytes.
void BM_Echo(benchmark::State& s) {
  renderSeconds(s, makeDevice(5, {200, 200, 120, 120, 30, 41, 0, 0, 90, 90}));
}
void BM_Filter(benchmark::State& s) { renderSeconds(s, makeDevice(4, {2, 20, 40})); }
void BM_Equalizer(benchmark::State& s) {
  renderSeconds(s, makeDevice(9, {150, 110, 140, 60, 40, 10, 50, 90, 60}));
}
void BM_Reverb(benchmark::State& s) { renderSeconds(s, makeDevice(22, {200, 150, 220, 60, 128})); }
void BM_Chorus5Taps(benchmark::State& s) {
  renderSeconds(s, makeDevice(24, {200, 120, 60, 40, 30, 60, 128, 5}));
}
void BM_Clipper(benchmark::State& s) { renderSeconds(s, makeDevice(2, {60, 200})); }
void BM_Compressor(benchmark::State& s) { renderSeconds(s, makeDevice(6, {120, 4, 40})); }
void BM_Wavefolder(benchmark::State& s) { renderSeconds(s, makeDevice(15, {60, 128, 200})); }
void BM_GlitchCrush(benchmark::State& s) {
  renderSeconds(s, makeDevice(19, {3, 1, 1, 0, 10, 9, 0, 0}));
}
void BM_GlitchStretch(benchmark::State& s) {
  renderSeconds(s, makeDevice(19, {4, 1, 1, 0, 0, 0, 200, 40}));
}
// The drums with all three sections sounding (they restart at every row: the triggers repeat).
void BM_DrumSynth(benchmark::State& s) {
  renderSeconds(s, makeDevice(1, {43, 4, 20, 224, 60, 110, 22, 70, 12, 180, 45, 150, 10, 200, 200,
                                  200, 200}));
}

// The timings are reported in milliseconds per iteration, that is, per rendered second of audio.
BENCHMARK(BM_Echo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Equalizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chorus5Taps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clipper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compressor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wavefolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlitchCrush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlitchStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrumSynth)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvo
