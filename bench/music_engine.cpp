// The music engine's own cost, with devices that do next to nothing: what the row timing,
// gating, clearing, mixing along connections and 16-bit conversion cost per second of audio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "devices/standard_devices.h"
#include "music/engine.h"
#include "music/offline.h"

namespace ruvo {
namespace {

// Instruments write a constant, effects leave their input as it is.
class TrivialDevice : public Device {
 public:
  explicit TrivialDevice(const DeviceRecord& record)
      : Device(record), instrument_(record.gating == Gating::kRowGated) {}
  int32_t render(float* buffer, int32_t frames, float level) override {
    if (!instrument_) return 1;
    for (int32_t i = 0; i < 2 * frames; ++i) buffer[i] = 0.1f;
    return 1;
  }

 private:
  bool instrument_;
};

const DeviceFactory& trivialFactory() {
  static DeviceFactory factory = [] {
    DeviceFactory f;
    for (const DeviceType* type : standardDeviceTypes()) f.add(*type, makeDevice<TrivialDevice>);
    return f;
  }();
  return factory;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The shape of the show's song: 31 devices (7 instruments, 23 effects), 30 connections, 264 rows
// at 135 BPM. Instrument i feeds effect chain i, which ends in the master bus.
std::vector<uint8_t> showShapedSong() {
  const int instruments = 7;
  const int effects = 23;
  const int n = 1 + instruments + effects;
  const int rows = 264;
  std::vector<uint8_t> song = {
      'Q', 'Z', 'D', 0, 135, 4, rows & 255, rows >> 8, 0, 0, static_cast<uint8_t>(n), 0};
  for (int i = 0; i < instruments; ++i) song.push_back(20);
  for (int i = 0; i < effects; ++i) song.push_back(i % 3 == 0 ? 22 : (i % 3 == 1 ? 4 : 24));
  for (int i = 1; i < n; ++i) song.push_back(static_cast<uint8_t>(i));
  song.push_back(0);
  std::vector<uint8_t> connections;
  for (int i = 1; i < n; ++i) {
    // Instruments feed the effect 7 places later; effects feed the next effect or the master.
    int destination =
        i <= instruments ? i + instruments : (i + instruments < n ? i + instruments : 0);
    if (i > instruments && destination != 0 && destination <= i) destination = 0;
    connections.insert(connections.end(),
                       {static_cast<uint8_t>(i), static_cast<uint8_t>(destination), 200});
  }
  song.push_back(static_cast<uint8_t>(connections.size() / 3));
  song.insert(song.end(), connections.begin(), connections.end());
  put16(song, 1);
  song.insert(song.end(), {255, 4, 135});
  for (int i = 1; i < n; ++i) {
    const DeviceLayout& layout = standardDeviceType(song[11 + i])->layout;
    put16(song, 0);
    put16(song, 65535);
    put16(song, rows);
    song.push_back(1);
    int width = layout.fixedColumns + layout.perChannelColumns;
    song.insert(song.end(), static_cast<size_t>(rows) * width, 255);
  }
  return song;
}

// One second of audio in the output thread's block size: the thread wakes every 3 ms and
// renders what the play cursor freed, about 132 frames.
void BM_EngineSecondInThreadBlocks(benchmark::State& state) {
  std::vector<uint8_t> song = showShapedSong();
  SteppedRing ring;
  VirtualClock clock;
  MusicEngine engine;
  engine.attach(&ring, &clock);
  SongError error;
  if (!engine.load(song.data(), static_cast<uint32_t>(song.size()), trivialFactory(), error)) {
    state.SkipWithError(error.message);
    return;
  }
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    for (uint32_t done = 0; done < 44100; done += block) {
      ring.advance(block);
      while (engine.freeFrames() > 0) engine.renderPass();
    }
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSecondInThreadBlocks)->Arg(132)->Arg(4900)->Unit(benchmark::kMillisecond);

// The offline path as ruvo-song and the capture tool use it: one second per iteration.
void BM_OfflineRenderSecond(benchmark::State& state) {
  std::vector<uint8_t> song = showShapedSong();
  OfflineRenderer renderer;
  SongError error;
  if (!renderer.load(song.data(), static_cast<uint32_t>(song.size()), trivialFactory(), error)) {
    state.SkipWithError(error.message);
    return;
  }
  std::vector<int16_t> out(44100 * 2);
  for (auto _ : state) {
    renderer.render(out.data(), 44100);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineRenderSecond)->Unit(benchmark::kMillisecond);

// Loading: the engine tables (1M noise values) and the parse of a show-sized song.
void BM_LoadSong(benchmark::State& state) {
  std::vector<uint8_t> song = showShapedSong();
  for (auto _ : state) {
    Song loaded;
    SongError error;
    bool ok =
        loadSong(song.data(), static_cast<uint32_t>(song.size()), trivialFactory(), loaded, error);
    benchmark::DoNotOptimize(ok);
    releaseSong(loaded);  // the devices are never freed; their row tables stay allocated
  }
}
BENCHMARK(BM_LoadSong)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvo
