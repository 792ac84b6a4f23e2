// ruvo-capture video: the show rendered headless to an MP4 file (H.264 and AAC) at a fixed frame
// rate, every frame at exactly its show time and the soundtrack sample-exact beside it.
//
//   video OUT.mp4 [--size WxH] [--fps N] [--from S] [--to S] [--jobs N]
//
// The back buffer is WxH (default 640 x 360) with the show's letterbox inside it; the video covers
// show time [from, to) (default the whole 30 s) at N frames a second (default 30). The frames are
// drawn by N worker processes (default one per processor, see frame_workers.h); the file is the
// same bytes for any N.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/frame_workers.h"
#include "apps/ruvo-capture/video/capture_pipeline.h"
#include "apps/support/progress_line.h"
#include "devices/standard_devices.h"
#include "runtime/printable_text.h"
#include "show/run_show.h"
#include "show/show_assets.h"
#include "show/show_music.h"

namespace ruvo::capture {
namespace {

constexpr const char* kUsage =
    "usage: ruvo-capture video OUT.mp4 [--size WxH] [--fps N] [--from S] [--to S] [--jobs N] "
    "[--force]";
constexpr uint32_t kMinSide = 8;  // the smallest size that still has an eighth-size blur
constexpr uint32_t kMaxSide = 8192;
// H.264's largest picture: 139264 macroblocks of 16 x 16.
constexpr unsigned long long kMaxPixels = 139264ull * 256;
constexpr uint64_t kMaxFps = 120;
constexpr uint64_t kMaxJobs = 64;
constexpr double kShowEndSeconds = 30.0;

struct VideoArguments {
  const char* output = nullptr;
  uint32_t width = 640, height = 360;
  CaptureSpan span;
  int jobs = defaultJobCount();
  bool force = false;
};

bool parseSize(const char* text, VideoArguments& out) {
  uint32_t w = 0, h = 0;
  if (!tools::parseSize(text, kMinSide, kMaxSide, w, h) || 1ull * w * h > kMaxPixels) return false;
  out.width = w;
  out.height = h;
  return true;
}

// Seconds of show time, 0 to 30, to whole milliseconds.
bool parseSeconds(const char* text, uint32_t& ms) {
  double seconds = 0.0;
  if (!tools::parseDecimal(text, 0.0, kShowEndSeconds, seconds)) return false;
  ms = static_cast<uint32_t>(std::lround(seconds * 1000.0));
  return true;
}

bool parseOption(const std::string& option, const char* value, VideoArguments& out,
                 std::string& error) {
  if (option == "--size") {
    if (parseSize(value, out)) return true;
    error = "bad size '" + std::string(value) +
            "': give WxH, each side 8 to 8192 pixels (at most 35.6 million pixels)";
    return false;
  }
  if (option == "--jobs") {
    uint64_t jobs = 0;
    if (tools::parseWholeNumber(value, 1, kMaxJobs, jobs)) {
      out.jobs = static_cast<int>(jobs);
      return true;
    }
    error = "bad job count '" + std::string(value) + "': give 1 to 64";
    return false;
  }
  if (option == "--fps") {
    uint64_t fps = 0;
    if (tools::parseWholeNumber(value, 1, kMaxFps, fps)) {
      out.span.fps = static_cast<uint32_t>(fps);
      return true;
    }
    error = "bad frame rate '" + std::string(value) + "': give 1 to 120";
    return false;
  }
  if (option == "--from" || option == "--to") {
    if (parseSeconds(value, option == "--from" ? out.span.fromMs : out.span.toMs)) return true;
    error = "bad time '" + std::string(value) + "' for " + option + ": give seconds from 0 to 30";
    return false;
  }
  return true;  // --force
}

bool parseArguments(int argc, char** argv, VideoArguments& out, std::string& error) {
  tools::Arguments arguments;
  if (!tools::splitArguments(argc, argv,
                             {{"--size", true},
                              {"--fps", true},
                              {"--from", true},
                              {"--to", true},
                              {"--jobs", true},
                              {"--force", false}},
                             arguments, error)) {
    error += std::string(" (") + kUsage + ")";
    return false;
  }
  for (const auto& [option, value] : arguments.options) {
    if (!parseOption(option, value, out, error)) return false;
  }
  if (arguments.positional.size() != 1) {
    error = kUsage;
    return false;
  }
  out.output = arguments.positional[0];
  out.force = arguments.Has("--force");
  if (out.span.FrameCount() == 0) {
    error = "--from must come before --to, and the span must hold a frame";
    return false;
  }
  return true;
}

// The show's own frames, drawn by the workers in the order the capture asks for them.
class WorkerFrames final : public FrameSource {
 public:
  WorkerFrames(FrameWorkers& workers, const VideoArguments& arguments)
      : workers_(workers),
        width_(static_cast<int32_t>(arguments.width)),
        height_(static_cast<int32_t>(arguments.height)),
        picture_(static_cast<size_t>(arguments.width) * arguments.height * 4) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void Draw(uint32_t) override {
    drawn_ = workers_.Next(picture_.data(), error_);
    if (!drawn_) std::fprintf(stderr, "ruvo-capture: %s\n", error_.c_str());
  }
  bool Read(uint8_t* rgba) override {
    if (drawn_) std::copy(picture_.begin(), picture_.end(), rgba);
    return drawn_;
  }

 private:
  FrameWorkers& workers_;
  int32_t width_, height_;
  std::vector<uint8_t> picture_;
  bool drawn_ = false;
  std::string error_;
};

std::vector<uint32_t> frameTimes(const CaptureSpan& span) {
  std::vector<uint32_t> times(span.FrameCount());
  for (uint32_t f = 0; f < times.size(); ++f) times[f] = span.FrameTime(f);
  return times;
}

void reportFigures(const VideoArguments& arguments, const CaptureTimings& t) {
  const double frames = t.frames > 0 ? t.frames : 1;
  const auto ms = [&](double seconds) { return seconds * 1000.0 / frames; };
  std::fprintf(stderr,
               "ruvo-capture: wrote %s: %u frames at %u fps, %u x %u, %.3f s of show time with "
               "its sound\n",
               printableText(arguments.output).c_str(), t.frames, arguments.span.fps,
               arguments.width, arguments.height,
               (arguments.span.toMs - arguments.span.fromMs) / 1000.0);
  std::fprintf(stderr,
               "ruvo-capture: %.2f frames/s; per frame %.1f ms: GPU work %.1f ms, readback %.1f "
               "ms, music %.1f ms, waiting for the encoder %.1f ms; on the encoding thread "
               "conversion %.1f ms, encoding %.1f ms\n",
               t.frames / t.wall, ms(t.wall), ms(t.drawing), ms(t.readback), ms(t.music),
               ms(t.encoderWait), ms(t.encode.conversion), ms(t.encode.encoding));
}

int runVideo(int argc, char** argv) {
  VideoArguments arguments;
  std::string error;
  if (!parseArguments(argc, argv, arguments, error)) return usageFailure(error);
  VideoFormat format;
  format.width = static_cast<int32_t>(arguments.width);
  format.height = static_cast<int32_t>(arguments.height);
  format.fps = static_cast<int32_t>(arguments.span.fps);
  for (const char* encoder : {format.videoEncoder, format.audioEncoder}) {
    if (!hasEncoder(encoder)) {
      return failWith(std::string("no '") + encoder +
                      "' encoder in this libavcodec; Debian's libavcodec59 has both libx264 "
                      "and aac");
    }
  }
  // The file first: a path that cannot be written fails before the long start-up.
  tools::OutputFile file;
  if (!openOutput(file, arguments.output, arguments.force)) return 1;
  // The MP4 index is written last and its place is patched in at the start.
  if (!file.Seekable()) {
    return failWith("cannot write " + file.Target() +
                    ": an MP4 file needs a seekable output, not a pipe or terminal (write a file)");
  }

  // The workers before any thread of ours (the encoder's among them) exists.
  FrameWorkers workers;
  if (!workers.Start(arguments.width, arguments.height, frameTimes(arguments.span), arguments.jobs,
                     error)) {
    return failWith(error);
  }
  // The music starts after the assets, as in the show: the start-up's random draws come first.
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  StartupContent startup;
  RetroScreen startupScreen;
  RunStartupDraws(startup, startupScreen);
  startupScreen.FreeBuffers();  // the workers draw the pictures; here only the draws count
  const SongBytes song = embeddedSong();
  SteppedPlayback music;
  SongError songError;
  if (!music.load(song.data, song.size, standardDeviceFactory(), songError)) {
    return failWith(std::string("the song cannot start: ") + songError.message);
  }
  VideoWriter writer;
  if (!writer.Open(file.Stream(), format, error)) return failWith(error);

  WorkerFrames frames(workers, arguments);
  const uint32_t total = arguments.span.FrameCount();
  tools::ProgressLine progress = tools::ProgressLine::ForStream(stderr, "frames");
  progress.ShowRatePerMinute();
  CaptureTimings timings;
  const bool captured = captureShow(
      frames, music, writer, arguments.span, [&](uint32_t done) { progress.Update(done, total); },
      timings, error);
  progress.Finish(timings.frames, total);
  if (!captured) return failWith(file.WriteFailed() ? file.WriteError() : error);
  if (!commitOutput(file)) return 1;
  reportFigures(arguments, timings);
  return 0;
}

const CaptureCommandRegistration registration({
    "video",
    "OUT.mp4 [--size WxH] [--fps N] [--from S] [--to S] [--jobs N] [--force]",
    "the show as H.264 and AAC in MP4, headless, every frame at its exact show time (default "
    "640x360, 30 fps, 0 to 30 s, one worker per processor)",
    runVideo,
});

}  // namespace
}  // namespace ruvo::capture
