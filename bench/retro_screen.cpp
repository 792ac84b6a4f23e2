// Cost of one retro screen picture, drawn on the show's thread every frame.
#include "scene/retro_screen.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "show/run_show.h"

namespace {

// The constructor runs the program's initialiser table before screen.Init(). The destructor frees
// the screen's buffers when the static goes away at exit.
struct PreparedScreen {
  PreparedScreen() {
    ruvo::runInitialisers(ruvo::initialiserTable, ruvo::initialiserTable + ruvo::initialiserCount);
    screen.Init();
  }
  ~PreparedScreen() { screen.FreeBuffers(); }
  ruvo::RetroScreen screen;
};

// Built on first use and shared by all three benchmarks, so any state the screen keeps carries
// from one benchmark into the next.
ruvo::RetroScreen& preparedScreen() {
  static PreparedScreen prepared;
  return prepared.screen;
}

// A frame every 16 ms from the given start, so stars, bob, solid and scroller all move.
void BM_RetroRender(benchmark::State& state) {
  ruvo::RetroScreen& screen = preparedScreen();
  std::vector<uint32_t> pixels(ruvo::kRetroPixelCount);
  // Starts at the argument, 0 or 12000, and advances 16 ms per frame. With 12000, the frame at
  // 24000 is still drawn, and the next value, 24016, resets to 12000.
  uint32_t timeMs = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    screen.Render(pixels.data(), timeMs);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    timeMs += 16;
    if (timeMs > 24000) timeMs = static_cast<uint32_t>(state.range(0));
  }
}
BENCHMARK(BM_RetroRender)->Arg(0)->Arg(12000)->Unit(benchmark::kMicrosecond);

void BM_RetroSolid(benchmark::State& state) {
  ruvo::RetroScreen& screen = preparedScreen();
  std::vector<uint32_t> pixels(ruvo::kRetroPixelCount);
  uint32_t timeMs = 0;
  for (auto _ : state) {
    screen.DrawSolid(pixels.data(), timeMs);
    benchmark::ClobberMemory();
    // Stays within 0 to 23999: 23984 plus 16 wraps to 0.
    timeMs = (timeMs + 16) % 24000;
  }
}
BENCHMARK(BM_RetroSolid)->Unit(benchmark::kMicrosecond);

void BM_RetroScroller(benchmark::State& state) {
  ruvo::RetroScreen& screen = preparedScreen();
  std::vector<uint32_t> pixels(ruvo::kRetroPixelCount);
  uint32_t timeMs = 10000;
  for (auto _ : state) {
    screen.DrawScroller(pixels.data(), timeMs);
    benchmark::ClobberMemory();
    // Keeps the clock between 10000 and 23999. From 10000 it runs 20016, 16032, 12048, ...
    timeMs = 10000 + (timeMs + 16) % 14000;
  }
}
BENCHMARK(BM_RetroScroller)->Unit(benchmark::kMicrosecond);

}  // namespace
