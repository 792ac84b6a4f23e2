// The whole song through the engine with the standard devices, on one core. The song bytes come
// from the file named by RUVO_SONG_BIN (compile song/ruvo.song with `ruvo-song compile`); the
// goal is at least 50 times faster than real time (realtime_x >= 50).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"

namespace ruvo {
namespace {

std::vector<uint8_t> readSong() {
  const char* path = std::getenv("RUVO_SONG_BIN");
  std::vector<uint8_t> bytes;
  if (path == nullptr) return bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
  }
  return bytes;
}

void BM_WholeSong(benchmark::State& state) {
  const std::vector<uint8_t> song = readSong();
  if (song.empty()) {
    state.SkipWithError("set RUVO_SONG_BIN to a compiled song");
    return;
  }
  const uint32_t frames = 264 * 4900;  // the song's 264 rows at 4900 frames
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  for (auto _ : state) {
    SongError error;
    if (!renderSongOffline(song.data(), static_cast<uint32_t>(song.size()), standardDeviceFactory(),
                           pcm.data(), frames, nullptr, 0, error)) {
      state.SkipWithError(error.message);
      return;
    }
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSong)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace ruvo
