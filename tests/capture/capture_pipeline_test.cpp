#include "apps/ruvo-capture/video/capture_pipeline.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/ruvo-capture/video/video_writer.h"
#include "devices/standard_devices.h"
#include "runtime/random.h"
#include "show/run_show.h"
#include "show/show_music.h"
#include "video_probe.h"

namespace ruvo::capture {
namespace {

namespace fs = std::filesystem;
using test::DecodedVideo;
using test::decodeVideo;
using test::psnr;

// Pictures that show their own time: a grey gradient with a white bar whose place follows the
// time, so that a picture shown a frame early or late looks clearly different.
class TimedPictures final : public FrameSource {
 public:
  TimedPictures(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void Draw(uint32_t ms) override {
    ms_ = ms;
    drawn.push_back(ms);
  }
  bool Read(uint8_t* rgba) override {
    const std::vector<uint8_t> picture = PictureAt(ms_);
    std::copy(picture.begin(), picture.end(), rgba);
    return true;
  }
  std::vector<uint8_t> PictureAt(uint32_t ms) const {
    std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    const int32_t bar = static_cast<int32_t>((ms / 4) % static_cast<uint32_t>(width_));
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width_ + x) * 4];
        const bool lit = x >= bar && x < bar + 6;
        p[0] = lit ? 255 : static_cast<uint8_t>(40 + 100 * y / height_);
        p[1] = lit ? 255 : static_cast<uint8_t>(30 + 60 * x / width_);
        p[2] = lit ? 255 : 90;
        p[3] = 255;
      }
    }
    return rgba;
  }
  std::vector<uint32_t> drawn;

 private:
  int32_t width_, height_;
  uint32_t ms_ = 0;
};

struct Capture {
  CaptureSpan span;
  int32_t width, height;
};

class CaptureVideo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  }

  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ruvo-capture-video-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void loadSong(SteppedPlayback& music) {
    setRandomSeed(7);  // the same generator state for every playback of a test
    const SongBytes song = embeddedSong();
    SongError error;
    ASSERT_TRUE(music.load(song.data, song.size, standardDeviceFactory(), error)) << error.message;
  }

  // Captures through the real pipeline into a file and decodes it again.
  DecodedVideo captureAndDecode(const Capture& c, TimedPictures& pictures) {
    const std::string path = (folder_ / "capture.mp4").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    VideoFormat format;
    format.width = c.width;
    format.height = c.height;
    format.fps = static_cast<int32_t>(c.span.fps);
    VideoWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(file, format, error)) << error;
    SteppedPlayback music;
    loadSong(music);
    CaptureTimings timings;
    uint32_t reported = 0;
    EXPECT_TRUE(captureShow(
        pictures, music, writer, c.span, [&](uint32_t done) { reported = done; }, timings, error))
        << error;
    std::fclose(file);
    EXPECT_EQ(reported, c.span.FrameCount());
    EXPECT_EQ(timings.frames, c.span.FrameCount());
    return decodeVideo(path);
  }

  fs::path folder_;
};

TEST(CaptureSpan, FramesFillTheSpanAtWholeMilliseconds) {
  struct Case {
    CaptureSpan span;
    uint32_t frames;
    uint32_t lastTime;
  };
  const Case cases[] = {
      {{0, 30000, 30}, 900, 29966}, {{0, 30000, 60}, 1800, 29983},
      {{0, 30000, 24}, 720, 29958}, {{1500, 2500, 24}, 24, 2458},
      {{0, 1, 30}, 1, 0},           {{29999, 30000, 1}, 1, 29999},
      {{0, 1000, 7}, 7, 857},       {{5000, 5000, 30}, 0, 0},
      {{6000, 5000, 30}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span.fromMs << "-" << c.span.toMs << "@" << c.span.fps);
    ASSERT_EQ(c.span.FrameCount(), c.frames);
    if (c.frames > 0) {
      EXPECT_EQ(c.span.FrameTime(0), c.span.fromMs);
      EXPECT_EQ(c.span.FrameTime(c.frames - 1), c.lastTime);
      EXPECT_GE(c.span.FrameTime(c.frames), c.span.toMs);
    }
  }
  EXPECT_EQ((CaptureSpan{0, 30000, 30}.EndSoundFrame()), 1323000u);
  EXPECT_EQ((CaptureSpan{1500, 2500, 30}.FirstSoundFrame()), 66150u);
}

TEST_F(CaptureVideo, PicturesAndSoundCoverTheSpanExactly) {
  const Capture cases[] = {
      {{0, 2000, 10}, 64, 36},
      {{1500, 2500, 24}, 65, 37},  // odd sides: padded to even for yuv420p
      {{29000, 30000, 7}, 32, 18},
  };
  for (const Capture& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.span.fps);
    TimedPictures pictures(c.width, c.height);
    const DecodedVideo video = captureAndDecode(c, pictures);
    const test::VideoFacts& f = video.facts;
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.videoCodec, "h264");
    EXPECT_EQ(f.pixelFormat, "yuv420p");
    EXPECT_EQ(f.width, c.width + (c.width & 1));
    EXPECT_EQ(f.height, c.height + (c.height & 1));
    EXPECT_DOUBLE_EQ(f.frameRate, c.span.fps);
    EXPECT_EQ(f.pictures, c.span.FrameCount());
    EXPECT_NEAR(f.videoSeconds, c.span.FrameCount() / double(c.span.fps), 1e-6);
    EXPECT_EQ(f.audioCodec, "aac");
    EXPECT_EQ(f.audioRate, 44100);
    EXPECT_EQ(f.audioChannels, 2);
    EXPECT_DOUBLE_EQ(f.audioStart, 0.0);
    EXPECT_NEAR(f.audioSeconds, (c.span.toMs - c.span.fromMs) / 1000.0, 0.5 / 44100);
    // The pictures were drawn at exactly their frame times.
    ASSERT_EQ(pictures.drawn.size(), c.span.FrameCount());
    for (uint32_t i = 0; i < c.span.FrameCount(); ++i)
      EXPECT_EQ(pictures.drawn[i], c.span.FrameTime(i));
  }
}

// The picture as the capture drew it, cropped from a decoded picture of padded size.
std::vector<uint8_t> cropped(const std::vector<uint8_t>& picture, int32_t paddedWidth,
                             int32_t width, int32_t height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    std::copy_n(&picture[static_cast<size_t>(y) * paddedWidth * 4], width * 4,
                &out[static_cast<size_t>(y) * width * 4]);
  }
  return out;
}

TEST_F(CaptureVideo, EveryPictureShowsItsOwnFrameWithinTheCodecsLoss) {
  const Capture c = {{1000, 1500, 30}, 65, 37};
  TimedPictures pictures(c.width, c.height);
  const DecodedVideo video = captureAndDecode(c, pictures);
  ASSERT_EQ(video.pictures.size(), c.span.FrameCount());
  for (uint32_t i = 0; i < c.span.FrameCount(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> shown =
        cropped(video.pictures[i], video.facts.width, c.width, c.height);
    const double own = psnr(shown, pictures.PictureAt(c.span.FrameTime(i)));
    EXPECT_GT(own, 30.0);
    // A neighbour's picture is clearly worse: the order and the times are right.
    if (i + 1 < c.span.FrameCount()) {
      EXPECT_LT(psnr(shown, pictures.PictureAt(c.span.FrameTime(i + 1))), own - 6.0);
    }
  }
  // The padding column and row are black.
  const std::vector<uint8_t>& first = video.pictures[0];
  for (int32_t y = 0; y < video.facts.height; ++y) {
    EXPECT_LT(first[(static_cast<size_t>(y) * video.facts.width + c.width) * 4], 24) << y;
  }
}

// The sound in the video is the song from the span's start: against the engine's own samples it
// lines up at lag 0 and nowhere else, and the codec keeps it close.
TEST_F(CaptureVideo, SoundIsTheSongFromTheSpansStartInStep) {
  const Capture c = {{2000, 3000, 10}, 32, 18};
  TimedPictures pictures(c.width, c.height);
  const DecodedVideo video = captureAndDecode(c, pictures);

  SteppedPlayback reference;
  loadSong(reference);
  std::vector<int16_t> song;
  for (uint32_t ms = 0; reference.framesWritten() < c.span.EndSoundFrame(); ms += 500) {
    const WrittenSound w = reference.lastWritten();
    song.insert(song.end(), w.samples, w.samples + w.frames * 2);
    reference.advanceTo(ms);
  }
  const WrittenSound w = reference.lastWritten();
  song.insert(song.end(), w.samples, w.samples + w.frames * 2);
  const size_t first = c.span.FirstSoundFrame();
  const size_t frames = c.span.EndSoundFrame() - first;
  ASSERT_GE(video.sound.size() / 2, frames);

  // Left channel, correlated over a window in the middle of the span.
  const size_t window = 22050, start = 11025;
  const auto correlation = [&](long lag) {
    double sum = 0.0, ownEnergy = 0.0, songEnergy = 0.0;
    for (size_t i = start; i < start + window; ++i) {
      const double a = video.sound[2 * i];
      const double b = song[2 * (first + i + lag)];
      sum += a * b;
      ownEnergy += a * a;
      songEnergy += b * b;
    }
    return sum / std::sqrt(ownEnergy * songEnergy + 1e-9);
  };
  const double atZero = correlation(0);
  EXPECT_GT(atZero, 0.9);  // AAC drops the highest partials of the noise
  for (long lag : {-1024L, -441L, -64L, -8L, -1L, 1L, 8L, 64L, 441L, 1024L}) {
    EXPECT_LT(correlation(lag), atZero) << "lag " << lag;
  }
}

TEST(VideoWriterOpen, NamesTheEncoderItCannotFind) {
  struct Case {
    const char* video;
    const char* audio;
    const char* message;
  };
  const Case cases[] = {
      {"no-such-encoder", "aac", "no H.264 encoder 'no-such-encoder'"},
      {"aac", "aac", "no H.264 encoder 'aac'"},  // an encoder, but not of pictures
      {"libx264", "no-such-encoder", "no AAC encoder 'no-such-encoder'"},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    VideoFormat format;
    format.videoEncoder = c.video;
    format.audioEncoder = c.audio;
    VideoWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(file, format, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    std::fclose(file);
  }
}

// An H.264 encoder that cannot get its memory says so; libx264 itself reports only "an error in
// an external library", which used to be taken for a refused picture format.
TEST(VideoWriterOpening, AnEncoderOutOfMemorySaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so a limit on it cannot "
                  "leave the encoder just short of memory";
#endif
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);  // libx264 prints its failed allocations
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // 300 MB more than the process has: far too little for an 8K encoder's buffers.
    const rlim_t bytes = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{300} << 20);
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    VideoFormat format;
    format.width = 7680;
    format.height = 4320;
    std::FILE* out = std::tmpfile();
    VideoWriter writer;
    std::string error;
    if (writer.Open(out, format, error)) error = "opened";
    if (write(pipeEnds[1], error.data(), error.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string error;
  char chunk[256];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) error.append(chunk, got);
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(error, "out of memory for the H.264 encoder");
}

}  // namespace
}  // namespace ruvo::capture
