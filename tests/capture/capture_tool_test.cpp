// ruvo-capture video and wav end to end: the executable run on the show itself, headless.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/ruvo-capture/video/video_writer.h"
#include "devices/standard_devices.h"
#include "music/offline.h"
#include "runtime/random.h"
#include "show/headless_show.h"
#include "show/run_show.h"
#include "show/show_assets.h"
#include "show/show_music.h"
#include "video_probe.h"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

class CaptureTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("ruvo_capture_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::vector<uint8_t> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Runs `tool` with `arguments` (and `environment`, "NAME=value ..."); returns its exit code
  // and keeps what it wrote on stderr.
  int run(const char* tool, const std::string& arguments, const std::string& environment = "") {
    const std::string command = (environment.empty() ? "" : "env " + environment + " ") +
                                std::string(tool) + " " + arguments + " >/dev/null 2>'" +
                                path("err.txt") + "'";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> err = readFile(path("err.txt"));
    stderr_.assign(err.begin(), err.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
  std::string stderr_;
};

// Loudness of each whole second of a 16-bit stereo WAV's samples, in dB below full scale.
std::vector<double> loudnessPerSecond(const std::vector<uint8_t>& wav) {
  std::vector<double> seconds;
  constexpr size_t kHeader = 44, kSecondBytes = 44100 * 4;
  for (size_t at = kHeader; at + kSecondBytes <= wav.size(); at += kSecondBytes) {
    double sum = 0.0;
    for (size_t i = at; i < at + kSecondBytes; i += 2) {
      const double v = static_cast<int16_t>(wav[i] | (wav[i + 1] << 8)) / 32768.0;
      sum += v * v;
    }
    seconds.push_back(10.0 * std::log10(sum / (kSecondBytes / 2) + 1e-12));
  }
  return seconds;
}

TEST_F(CaptureTool, WavIsTheShowsSoundRepeatablyAndAsLoudAsTheSong) {
  ASSERT_EQ(run(RUVO_CAPTURE_TOOL, "wav " + path("out/a.wav")), 0) << stderr_;
  ASSERT_EQ(run(RUVO_CAPTURE_TOOL, "wav " + path("out/b.wav")), 0) << stderr_;
  const std::vector<uint8_t> a = readFile(path("out/a.wav"));
  ASSERT_EQ(a.size(), 44u + 30u * 44100u * 4u);
  EXPECT_TRUE(a == readFile(path("out/b.wav")));

  // The show's sound: the engine's offline path from where the start-up's draws leave the
  // generator, byte for byte.
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);
  std::vector<int16_t> samples(30u * 44100u * 2u);
  SongError error;
  const SongBytes embedded = embeddedSong();
  ASSERT_TRUE(renderSongOffline(embedded.data, embedded.size, standardDeviceFactory(),
                                samples.data(), 30u * 44100u, nullptr, 0, error));
  screen.FreeBuffers();
  EXPECT_TRUE(
      std::equal(samples.begin(), samples.end(), reinterpret_cast<const int16_t*>(a.data() + 44)));

  // ruvo-song renders from the generator's first state, so its noise and the voices' start
  // phases differ: the bytes differ, the loudness hardly. Voices whose copies start at other
  // phases beat differently, which moves single seconds by up to about 2 dB; the whole song
  // stays within a fraction of a decibel.
  ASSERT_EQ(run(RUVO_SONG_TOOL, std::string("render ") + RUVO_SONG_BIN + " " +
                                    path("out/song.wav") + " --seconds 30"),
            0)
      << stderr_;
  const std::vector<uint8_t> song = readFile(path("out/song.wav"));
  EXPECT_FALSE(a == song);
  const std::vector<double> show = loudnessPerSecond(a), reference = loudnessPerSecond(song);
  ASSERT_EQ(show.size(), 30u);
  ASSERT_EQ(reference.size(), 30u);
  double showPower = 0.0, referencePower = 0.0;
  for (size_t s = 0; s < show.size(); ++s) {
    showPower += std::pow(10.0, show[s] / 10.0);
    referencePower += std::pow(10.0, reference[s] / 10.0);
    if (reference[s] < -70.0) continue;  // silence: no loudness to compare
    EXPECT_NEAR(show[s], reference[s], 3.0) << "second " << s;
  }
  EXPECT_NEAR(10.0 * std::log10(showPower / referencePower), 0.0, 0.3);
}

// Pictures through the capture's own encoder, with silence beside them.
DecodedVideo encodeAndDecode(const std::vector<std::vector<uint8_t>>& pictures, uint32_t width,
                             uint32_t height, int32_t fps, const std::string& path) {
  capture::VideoFormat format;
  format.width = static_cast<int32_t>(width);
  format.height = static_cast<int32_t>(height);
  format.fps = fps;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  capture::VideoWriter writer;
  std::string error;
  EXPECT_TRUE(writer.Open(file, format, error)) << error;
  for (const std::vector<uint8_t>& picture : pictures) {
    EXPECT_TRUE(writer.AddPicture(picture.data(), format.width * 4, error)) << error;
  }
  const std::vector<int16_t> silence(44100 * 2 * pictures.size() / fps, 0);
  EXPECT_TRUE(writer.AddSound(silence.data(), static_cast<uint32_t>(silence.size() / 2), error));
  EXPECT_TRUE(writer.Finish(error)) << error;
  std::fclose(file);
  return decodeVideo(path);
}

TEST_F(CaptureTool, VideoFramesAreTheShowsFramesWithItsSound) {
  const uint32_t kWidth = 96, kHeight = 54;
  ASSERT_EQ(run(RUVO_CAPTURE_TOOL,
                "video " + path("out/show.mp4") + " --size 96x54 --fps 4 --from 12 --to 12.5"),
            0)
      << stderr_;
  EXPECT_EQ(filesIn("out"), std::vector<std::string>{"show.mp4"});  // no temporary left
  const DecodedVideo video = decodeVideo(path("out/show.mp4"));
  ASSERT_TRUE(video.facts.opened);
  EXPECT_EQ(video.facts.width, static_cast<int>(kWidth));
  EXPECT_EQ(video.facts.height, static_cast<int>(kHeight));
  ASSERT_EQ(video.facts.pictures, 2);
  EXPECT_NEAR(video.facts.audioSeconds, 0.5, 0.5 / 44100);

  // The same frames drawn here through the show's headless pipeline (what `ruvo-capture frame`
  // writes) and encoded alike: the tool's pictures are those, to within the codec's rounding.
  // Against the drawn picture itself the codec's loss shows; against another time's picture
  // the difference is far larger.
  HeadlessShow show;
  ASSERT_TRUE(show.Create(kWidth, kHeight));
  const std::vector<std::vector<uint8_t>> drawn = {show.Render(12000), show.Render(12250)};
  const DecodedVideo alike = encodeAndDecode(drawn, kWidth, kHeight, 4, path("out/alike.mp4"));
  ASSERT_EQ(alike.pictures.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(psnr(video.pictures[i], alike.pictures[i]), 45.0);
    const double loss = psnr(video.pictures[i], drawn[i]);
    EXPECT_NEAR(loss, psnr(alike.pictures[i], drawn[i]), 0.5);
    EXPECT_LT(psnr(video.pictures[i], show.Render(27000)), loss - 10.0);  // the title instead
  }

  double energy = 0.0;
  for (int16_t v : video.sound) energy += static_cast<double>(v) * v;
  EXPECT_GT(energy / static_cast<double>(video.sound.size()), 100.0);  // the music plays here
}

// Frames drawn by any number of workers, each with one rasteriser thread whatever LP_NUM_THREADS
// says, make the same file; so does a second run. Rasteriser threads sharing a frame would race
// in the voxelisation: at these times and sizes four of them change thousands of pixels.
TEST_F(CaptureTool, VideoAndSheetAreTheSameBytesForAnyJobCount) {
  const std::string manyThreads = "LP_NUM_THREADS=4";
  for (const char* jobs : {"1", "2", "2"}) {
    SCOPED_TRACE(jobs);
    const std::string out = path(std::string("out/jobs") + jobs + ".mp4");
    ASSERT_EQ(run(RUVO_CAPTURE_TOOL,
                  "video " + out + " --size 256x144 --fps 4 --from 19.5 --to 20 --jobs " + jobs,
                  manyThreads),
              0)
        << stderr_;
    EXPECT_EQ(readFile(out), readFile(path("out/jobs1.mp4")));
  }
  // Overlay, scene and title frames, each worker drawing some of them after others.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = path(std::string("out/sheet") + jobs + ".png");
    ASSERT_EQ(
        run(RUVO_CAPTURE_TOOL, "sheet " + out + " --size 256x144 --jobs " + jobs, manyThreads), 0)
        << stderr_;
    EXPECT_EQ(readFile(out), readFile(path("out/sheet1.png")));
  }
}

// Workers that cannot make a context: the capture fails and leaves nothing behind.
TEST_F(CaptureTool, FailingWorkersLeaveNoFile) {
  EXPECT_NE(run(RUVO_CAPTURE_TOOL,
                "video " + path("out/v.mp4") + " --size 32x18 --fps 2 --from 5 --to 6 --jobs 2",
                "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"),
            0);
  EXPECT_NE(stderr_.find("frame worker"), std::string::npos) << stderr_;
  EXPECT_TRUE(filesIn("out").empty());
}

// A wrong command line exits with 2, a target that cannot be written with 1, both before any
// work (one line on stderr: no progress was printed) and without leaving a file, not even the
// first of two outputs.
TEST_F(CaptureTool, BadRequestsFailWithOneLineAndLeaveNoFile) {
  struct Case {
    const char* arguments;  // OUT is replaced by a path in the test's folder
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"video OUT/v.mp4 --size 0x0", 2, "bad size"},
      {"video OUT/v.mp4 --size 7x360", 2, "bad size"},
      {"video OUT/v.mp4 --size 640", 2, "bad size"},
      {"video OUT/v.mp4 --size 8192x8192", 2, "bad size"},
      {"video OUT/v.mp4 --size 640x360x2", 2, "bad size"},
      {"video OUT/v.mp4 --size 4294967936x360", 2, "bad size"},
      {"video OUT/v.mp4 --fps 0", 2, "bad frame rate"},
      {"video OUT/v.mp4 --fps 121", 2, "bad frame rate"},
      {"video OUT/v.mp4 --fps 0x10", 2, "bad frame rate"},
      {"video OUT/v.mp4 --from 5 --to 4", 2, "--from must come before --to"},
      {"video OUT/v.mp4 --to 31", 2, "bad time"},
      {"video OUT/v.mp4 --from -1", 2, "bad time"},
      {"video OUT/v.mp4 --from 0x10", 2, "bad time"},
      {"video OUT/v.mp4 --speed 2", 2, "unknown option --speed"},
      {"video OUT/v.mp4 --jobs 0", 2, "bad job count"},
      {"video OUT/v.mp4 --jobs 65", 2, "bad job count"},
      {"sheet OUT/s.png --jobs 0", 2, "bad job count"},
      {"video OUT/v.mp4 OUT/w.mp4", 2, "usage: ruvo-capture video"},
      {"voxels OUT/v.png 4294967312x16", 2, "usage: ruvo-capture voxels"},
      {"frame 0x10 OUT/f.png", 2, "usage: ruvo-capture frame"},
      {"frame 4294967296 OUT/f.png", 2, "usage: ruvo-capture frame"},
      {"frame 100 OUT/f.png extra", 2, "usage: ruvo-capture frame"},
      {"sheet OUT/s.png --size 16x16x", 2, "bad size"},
      {"retro 3000 OUT/r.png 2 extra", 2, "usage: ruvo-capture retro"},
      {"retro 3000 OUT/r.png 17", 2, "usage: ruvo-capture retro"},
      {"mesh static OUT/m.obj --bogus", 2, "unknown option --bogus"},
      {"texture title OUT/t.png extra", 2, "usage: ruvo-capture texture"},
      {"wav OUT/s.wav --bogus", 2, "unknown option --bogus"},
      {"video OUT/missing/v.mp4", 1, "cannot write"},
      {"video OUT", 1, "cannot write"},  // a folder
      {"wav OUT/missing/s.wav", 1, "cannot write"},
      {"wav OUT", 1, "cannot write"},
      {"sheet OUT/missing/s.png", 1, "cannot write"},
      {"frame 100 OUT/missing/f.png", 1, "cannot write"},
      {"retro 3000 OUT/missing/r.png", 1, "cannot write"},
      {"voxels OUT/missing/v.png", 1, "cannot write"},
      {"texture title OUT/missing/t.png", 1, "cannot write"},
      {"mesh static OUT/m.obj OUT/missing/p.png", 1, "cannot write"},
  };
  for (const Case& c : cases) {
    std::string arguments = c.arguments;
    for (size_t at = arguments.find("OUT"); at != std::string::npos; at = arguments.find("OUT"))
      arguments.replace(at, 3, path("out"));
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(RUVO_CAPTURE_TOOL, arguments), c.code);
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find('\n'), stderr_.size() - 1) << "one line: " << stderr_;
    EXPECT_TRUE(filesIn("out").empty());
    EXPECT_EQ(filesIn("").size(), 2u);  // out/ and err.txt: nothing beside the folder either
  }
}

// An MP4 is finished by patching its start: a pipe cannot take it (a FIFO, or a link to one as
// /dev/stdout is), and says so at once.
TEST_F(CaptureTool, VideoIntoAPipeIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(path("out/pipe.mp4").c_str(), 0600), 0);
  fs::create_symlink(path("out/pipe.mp4"), path("out/stdout"));
  for (const char* name : {"pipe.mp4", "stdout"}) {
    SCOPED_TRACE(name);
    const std::string command = "timeout 20 cat '" + path("out/pipe.mp4") + "' >/dev/null & " +
                                RUVO_CAPTURE_TOOL + " video '" + path("out/") + name + "' 2>'" +
                                path("err.txt") + "'; code=$?; wait; exit $code";
    std::ofstream(path("refuse.sh")) << command << "\n";
    const int status = std::system(("sh '" + path("refuse.sh") + "'").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    const std::vector<uint8_t> err = readFile(path("err.txt"));
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("an MP4 file needs a seekable output"), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path("out/pipe.mp4"))));
  EXPECT_TRUE(fs::is_symlink(path("out/stdout")));
}

TEST_F(CaptureTool, InterruptRemovesThePartialVideo) {
  const std::string output = path("out/show.mp4");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);
    execl(RUVO_CAPTURE_TOOL, RUVO_CAPTURE_TOOL, "video", output.c_str(), "--size", "32x18", "--fps",
          "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the temporary exists and the video has begun to grow.
  bool writing = false;
  for (int i = 0; i < 1200 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
      writing = writing || (entry.path().extension() == ".partial" && fs::file_size(entry) > 0);
    }
  }
  EXPECT_TRUE(writing);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(filesIn("out").empty());
}

}  // namespace
}  // namespace ruvo::test
