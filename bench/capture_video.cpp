// What the video capture adds to the show's own frames: the same frames drawn and read back
// alone, and captured to an MP4 file with the soundtrack (conversion and encoding on their own
// thread). Sizes 640 x 360 and 1280 x 720; six scene frames at 30 fps from 12 s.
//
//   build/linux/bench/bench_capture_video --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "apps/ruvo-capture/video/capture_pipeline.h"
#include "devices/standard_devices.h"
#include "show/headless_show.h"
#include "show/show_music.h"

namespace ruvo {
namespace {

// The span runs from 12000 ms to 12200 ms at 30 fps: 0.2 s × 30 gives the six frames.
constexpr capture::CaptureSpan kSpan = {12000, 12200, 30};  // 6 frames

// One show is kept per size across both benchmarks, keyed by width in the high 32 bits and height
// in the low 32 bits. Its setup therefore happens once and outside the timed loop.
HeadlessShow& showOfSize(uint32_t width, uint32_t height) {
  static std::map<uint64_t, std::unique_ptr<HeadlessShow>> shows;
  auto& show = shows[uint64_t{width} << 32 | height];
  if (!show) {
    show = std::make_unique<HeadlessShow>();
    show->Create(width, height);
    show->Render(kSpan.fromMs);  // the programs' first use compiles them; not part of a frame
  }
  return *show;
}

// Adapts a HeadlessShow to the capture's FrameSource. Read copies width × height × 4 bytes of
// RGBA.
class ShowFrames final : public capture::FrameSource {
 public:
  explicit ShowFrames(HeadlessShow& show) : show_(show) {}
  int32_t Width() const override { return static_cast<int32_t>(show_.Width()); }
  int32_t Height() const override { return static_cast<int32_t>(show_.Height()); }
  void Draw(uint32_t ms) override { show_.DrawFrame(ms); }
  bool Read(uint8_t* rgba) override {
    return show_.Device().ReadBackBuffer(rgba, show_.Width() * show_.Height() * 4);
  }

 private:
  HeadlessShow& show_;
};

// Draws and reads back every frame of the span, with no music or encoding, as the baseline for the
// capture.
void BM_FramesOnly(benchmark::State& state) {
  HeadlessShow& show = showOfSize(state.range(0), state.range(1));
  ShowFrames frames(show);
  std::vector<uint8_t> picture(static_cast<size_t>(frames.Width()) * frames.Height() * 4);
  for (auto _ : state) {
    for (uint32_t f = 0; f < kSpan.FrameCount(); ++f) {
      frames.Draw(kSpan.FrameTime(f));
      frames.Read(picture.data());
    }
  }
  // With these flags the counter reports elapsed time divided by iterations × frames × 1e-3, which
  // is milliseconds per frame. For example, 6 frames in 0.12 s give 0.12 / 0.006 = 20.
  state.counters["ms_per_frame"] =
      benchmark::Counter(kSpan.FrameCount() * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_FramesToVideo(benchmark::State& state) {
  HeadlessShow& show = showOfSize(state.range(0), state.range(1));
  ShowFrames frames(show);
  capture::CaptureTimings sum;
  double seconds = 0.0;
  for (auto _ : state) {
    // std::tmpfile gives an anonymous file that is removed when closed, so nothing stays on disk.
    std::FILE* file = std::tmpfile();
    capture::VideoFormat format;
    format.width = frames.Width();
    format.height = frames.Height();
    format.fps = static_cast<int32_t>(kSpan.fps);
    capture::VideoWriter writer;
    std::string error;
    // The music is loaded again on each iteration, so every capture starts from fresh playback.
    SteppedPlayback music;
    SongError songError;
    const SongBytes song = embeddedSong();
    if (!writer.Open(file, format, error) ||
        !music.load(song.data, song.size, standardDeviceFactory(), songError)) {
      state.SkipWithError("cannot set up the capture");
      // A setup failure ends the loop instead of timing a broken capture.
      break;
    }
    capture::CaptureTimings timings;
    if (!capture::captureShow(frames, music, writer, kSpan, nullptr, timings, error)) {
      state.SkipWithError(error.c_str());
    }
    std::fclose(file);
    // The stage times are summed over all iterations, so the averages below stay right if the
    // iteration count changes.
    sum.drawing += timings.drawing;
    sum.readback += timings.readback;
    sum.music += timings.music;
    sum.encoderWait += timings.encoderWait;
    sum.encode.conversion += timings.encode.conversion;
    sum.encode.encoding += timings.encode.encoding;
    sum.frames += timings.frames;
    seconds += timings.wall;
  }
  // The divisor is at least 1, so no captured frames means no division by zero.
  const double frames_ = sum.frames > 0 ? sum.frames : 1;
  state.counters["ms_per_frame"] =
      benchmark::Counter(kSpan.FrameCount() * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  // Seconds × 1e3 / frames gives milliseconds per frame. For example, 0.06 s of drawing over 6
  // frames is 10 ms.
  state.counters["gpu_ms"] = sum.drawing * 1e3 / frames_;
  state.counters["readback_ms"] = sum.readback * 1e3 / frames_;
  state.counters["music_ms"] = sum.music * 1e3 / frames_;
  state.counters["wait_ms"] = sum.encoderWait * 1e3 / frames_;
  state.counters["convert_ms"] = sum.encode.conversion * 1e3 / frames_;
  state.counters["encode_ms"] = sum.encode.encoding * 1e3 / frames_;
}

// One iteration per size. Real time is measured because part of the work runs on other threads.
BENCHMARK(BM_FramesOnly)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FramesToVideo)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ruvo
