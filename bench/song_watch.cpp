// From save to sound in `ruvo-song play --watch`: the soundtrack's source is saved (written
// beside and renamed over, as editors do) while it plays on a ring that runs at the real rate in
// silence; each iteration is the time until the player reaches the new version's first frame.
// The counters split it: the save seen, the song compiled and started at the row being written.
// The figure is the watch loop's own; a sound device adds its own buffer on top.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/ruvo-song/watch/source_watch.h"
#include "apps/ruvo-song/watch/watch_session.h"
#include "devices/standard_devices.h"
#include "music/live_playback.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SaveToSound(benchmark::State& state) {
  std::ifstream in(std::string(RUVO_SOURCE_DIR) + "/song/ruvo.song");
  std::stringstream text;
  text << in.rdbuf();
  const std::string original = text.str();
  const std::string folder = "/tmp/ruvo_bench_watch_" + std::to_string(getpid());
  std::system(("mkdir -p " + folder).c_str());
  const std::string source = folder + "/ruvo.song";
  std::ofstream(source) << original;

  ruvo::MonotonicClock clock;
  ruvo::VirtualRing ring(clock);
  ruvo::LivePlayback playback(ring, ruvo::standardDeviceFactory());
  ruvo::song_tool::WatchSession session(playback, {source, -1, 48, 120});
  ruvo::song_tool::SourceWatch watch;
  std::string message;
  if (!watch.open(source, message) || !session.reload(message) || !playback.start()) {
    state.SkipWithError(message.c_str());
    return;
  }
  double seen = 0.0, started = 0.0, worst = 0.0;
  int version = 0;
  for (auto _ : state) {
    for (auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until;) {
      playback.fill();  // play on a while, as between two saves
      usleep(5000);
    }
    std::string edited = original;
    edited.replace(edited.find("bpm 135"), 7, ++version % 2 ? "bpm 136" : "bpm 135");
    std::ofstream(source + ".new") << edited;
    const uint32_t expected = playback.heard().song + 1;
    const Clock::time_point saved = Clock::now();
    std::rename((source + ".new").c_str(), source.c_str());
    while (playback.heard().song != expected) {
      if (watch.waitForSave(5)) {
        seen += secondsSince(saved);
        if (!session.reload(message)) state.SkipWithError(message.c_str());
        started += secondsSince(saved);
      }
      playback.fill();
    }
    const double heard = secondsSince(saved);
    worst = heard > worst ? heard : worst;
    state.SetIterationTime(heard);
  }
  state.counters["seen_ms"] = benchmark::Counter(1000.0 * seen / state.iterations());
  state.counters["started_ms"] = benchmark::Counter(1000.0 * started / state.iterations());
  state.counters["worst_ms"] = 1000.0 * worst;
  state.counters["lead_ms"] = 1000.0 * ruvo::LivePlayback::kDefaultLeadFrames / ruvo::kSampleRate;
  std::system(("rm -rf " + folder).c_str());
}
BENCHMARK(BM_SaveToSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
