// ruvo-song end to end: fixture songs written by the song builder, run through the executable.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "song_builder.h"

namespace ruvo::test {
namespace {

class SongTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "ruvo_song_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }
  // Files in the test's folder whose names end in ".partial", except a planted one.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    DIR* folder = opendir(dir_.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      const bool partial = name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0;
      if (partial && name != "out.wav.partial") names.push_back(name);
    }
    closedir(folder);
    return names;
  }

  // Runs ruvo-song with `arguments`; returns its exit code and keeps stdout and stderr.
  int run(const std::string& arguments, const std::string& environment = "") {
    std::string command = environment + " " + std::string(RUVO_SONG_TOOL) + " " + arguments +
                          " >'" + path("out.txt") + "' 2>'" + path("err.txt") + "'";
    int status = std::system(command.c_str());
    std::vector<uint8_t> out = readFile(path("out.txt"));
    std::vector<uint8_t> err = readFile(path("err.txt"));
    stdout_.assign(out.begin(), out.end());
    stderr_.assign(err.begin(), err.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs "ruvo-song ARGUMENTS" with the caller's own redirections of stdout; keeps stderr.
  int shell(const std::string& arguments) {
    const std::string command =
        std::string(RUVO_SONG_TOOL) + " " + arguments + " 2>'" + path("err.txt") + "'";
    const int status = std::system(command.c_str());
    std::vector<uint8_t> err = readFile(path("err.txt"));
    stderr_.assign(err.begin(), err.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string stdout_;
  std::string stderr_;
};

constexpr int kSamplesPerRow = 4900;  // 135 BPM, 4 rows per beat

// One square-wave synth (type 20) that starts sounding in its row 3, into a clipper into the
// master bus.
SongBuilder fixtureSong() {
  SongBuilder builder;
  builder.rowTotal = 12;
  DeviceSpec synth = device(20, 1, {}, 4);
  synth.startRow = 3;
  synth.columns.assign(static_cast<size_t>(4 * SongBuilder::columnsFor(synth)), 255);
  auto set = [&](int column, uint8_t value) { synth.columns[4 * column] = value; };
  // One square oscillator, full sustain, 10 s hold, no filter (255 would mean "keep").
  const uint8_t row0[29] = {1, 3,   200, 128, 0, 0, 128, 0, 0, 128, 0, 0,   0, 0,  0,
                            0, 254, 100, 0,   0, 0, 0,   0, 0, 128, 0, 128, 0, 254};
  for (int j = 0; j < 29; ++j) set(j, row0[j]);
  for (int r = 0; r < 4; ++r) synth.columns[4 * 29 + r] = 0;
  synth.columns[4 * 29 + 0] = 0x41;  // a note in row 0: the voice waits for the device's rows
  builder.add(synth);
  builder.add(device(2, 1, {}, 1, 254));  // a clipper: high drive, ceiling near full scale
  builder.connect(1, 2, 255);
  builder.connect(2, 0, 255);
  return builder;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int16_t sampleAt(const std::vector<uint8_t>& wav, size_t index) {
  return static_cast<int16_t>(wav[44 + 2 * index] | wav[45 + 2 * index] << 8);
}

TEST_F(SongTool, RenderWritesTheEnginesOutputAsWav) {
  SongBuilder builder = fixtureSong();
  std::vector<uint8_t> song = builder.build();
  writeFile("song.bin", song);
  ASSERT_EQ(run("render '" + path("song.bin") + "' '" + path("out.wav") + "' --seconds 1.5"), 0)
      << stderr_;
  std::vector<uint8_t> wav = readFile(path("out.wav"));
  const uint32_t frames = 66150;
  ASSERT_EQ(wav.size(), 44u + frames * 4);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), 36 + frames * 4);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le32(wav, 20), 1u | 2u << 16);  // PCM, 2 channels
  EXPECT_EQ(le32(wav, 24), 44100u);
  EXPECT_EQ(le32(wav, 28), 176400u);
  EXPECT_EQ(le32(wav, 32), 4u | 16u << 16);  // block align 4, 16 bits
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(le32(wav, 40), frames * 4);

  // Silent until the synth's start row (the third row begun), sounding from there.
  int firstSound = -1;
  for (uint32_t i = 0; i < frames * 2 && firstSound < 0; ++i) {
    if (sampleAt(wav, i) != 0) firstSound = static_cast<int>(i / 2);
  }
  EXPECT_GE(firstSound, 2 * kSamplesPerRow);
  EXPECT_LT(firstSound, 2 * kSamplesPerRow + 441);

  // Exactly what the engine renders in process.
  std::vector<int16_t> expected(frames * 2);
  SongError error;
  ASSERT_TRUE(renderSongOffline(song.data(), static_cast<uint32_t>(song.size()),
                                standardDeviceFactory(), expected.data(), frames, nullptr, 0,
                                error))
      << error.message;
  for (uint32_t i = 0; i < frames * 2; ++i) {
    ASSERT_EQ(sampleAt(wav, i), expected[i]) << "sample " << i;
  }
  // Progress into a file: plain lines, never carriage returns.
  EXPECT_NE(stderr_.find("rendering 1.5 s of audio"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("(100%)"), std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.find('\r'), std::string::npos) << stderr_;
}

TEST_F(SongTool, MutingTheOnlySourceSilencesTheSong) {
  std::vector<uint8_t> song = fixtureSong().build();
  writeFile("song.bin", song);
  ASSERT_EQ(run("render '" + path("song.bin") + "' '" + path("out.wav") + "' --mute 1"), 0)
      << stderr_;
  std::vector<uint8_t> wav = readFile(path("out.wav"));
  ASSERT_EQ(wav.size(), 44u + 12u * kSamplesPerRow * 4);  // default: the song's 12 rows
  for (size_t i = 44; i < wav.size(); ++i) ASSERT_EQ(wav[i], 0) << i;
}

TEST_F(SongTool, InfoListsTempoDevicesAndConnections) {
  std::vector<uint8_t> song = fixtureSong().build();
  writeFile("song.bin", song);
  ASSERT_EQ(run("info '" + path("song.bin") + "'"), 0) << stderr_;
  for (std::string line :
       {"bytes: " + std::to_string(song.size()),
        std::string("tempo: 135 BPM, 4 rows per beat, 4900 samples per row"),
        std::string("rows: 12"), std::string("devices: 3"),
        std::string("      1    20        3      end      4        1  synth"),
        std::string("      2     2        0      end      1        -  clipper"),
        std::string("      0     0        -        -      0        -  tempo table"),
        std::string("connections: 2"), std::string("    1 ->   2  level 255"),
        std::string("render order: 1 2 0")}) {
    EXPECT_NE(stdout_.find(line), std::string::npos) << "missing: " << line << "\n" << stdout_;
  }
}

// A wrong command line exits with 2 before any work, a failure with 1; either says why in one
// line and leaves no file.
TEST_F(SongTool, BadInputGivesOneLineAndNoOutputFile) {
  std::vector<uint8_t> song = fixtureSong().build();
  writeFile("song.bin", song);
  writeFile("cut.bin", std::vector<uint8_t>(song.begin(), song.begin() + 40));
  struct Case {
    std::string arguments;
    int code;
    std::string message;
  };
  const std::string songFile = "'" + path("song.bin") + "'";
  const std::string wav = " '" + path("out.wav") + "'";
  const Case cases[] = {
      {"", 2, "usage: ruvo-song COMMAND"},
      {"mix " + songFile, 2, "unknown command 'mix'"},
      {"render " + songFile, 2, "usage: ruvo-song render"},
      {"render " + songFile + wav + " extra", 2, "usage: ruvo-song render"},
      {"render " + songFile + wav + " --bogus", 2, "unknown option --bogus"},
      {"render '" + path("missing.bin") + "'" + wav, 1, "cannot open"},
      {"render '" + path("cut.bin") + "'" + wav, 1, "at byte"},
      {"info '" + path("cut.bin") + "'", 1, "at byte"},
      {"info " + songFile + " extra", 2, "usage: ruvo-song info"},
      {"info " + songFile + " --verbose", 2, "unknown option --verbose"},
      {"play " + songFile + " extra --bogus", 2, "unknown option --bogus"},
      {"play " + songFile + " extra", 2, "usage: ruvo-song play"},
      {"play " + songFile + " --seconds 0x10", 2, "--seconds must be"},
      {"compile " + songFile, 2, "usage: ruvo-song compile"},
      {"render " + songFile + wav + " --seconds", 2, "--seconds needs a value"},
      {"render " + songFile + wav + " --seconds -2", 2, "--seconds must be"},
      {"render " + songFile + wav + " --seconds 1x", 2, "--seconds must be"},
      {"render " + songFile + wav + " --seconds 0x10", 2, "--seconds must be"},
      {"render " + songFile + wav + " --seconds 1e1", 2, "--seconds must be"},
      {"render " + songFile + wav + " --seconds 0.00000001", 2,
       "--seconds 0.00000001 is shorter than one frame"},
      {"render " + songFile + wav + " --mute 3", 1, "--mute 3: the song has devices 0 to 2"},
      {"render " + songFile + wav + " --mute nan", 2, "--mute needs a device index"},
      {"render " + songFile + wav + " --mute -inf", 2, "--mute needs a device index"},
      {"render " + songFile + wav + " --mute 1e300", 2, "--mute needs a device index"},
      {"render " + songFile + wav + " --mute 0x1", 2, "--mute needs a device index"},
      {"render " + songFile + wav + " --mute 4294967297", 2, "--mute needs a device index"},
      {"render " + songFile + " '" + path("no/such/dir/out.wav") + "'", 1, "cannot write"},
      {"render " + songFile + " " + songFile, 1, "it is the input"},
      // A device that never ends is read only up to the size limit.
      {"info /dev/zero", 1, "/dev/zero is larger than 64 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments), c.code);
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
    if (!c.arguments.empty()) {
      EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
    }
    EXPECT_FALSE(exists(path("out.wav")));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  EXPECT_EQ(readFile(path("song.bin")), song);
}

// What a command prints must arrive: into a full disk it fails with a message.
TEST_F(SongTool, AFullStandardOutputFails) {
  writeFile("song.bin", fixtureSong().build());
  for (const std::string& arguments : {"info '" + path("song.bin") + "'", std::string("help")}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(shell(arguments + " >/dev/full"), 1);
    EXPECT_NE(stderr_.find("cannot write the standard output: No space left on device"),
              std::string::npos)
        << stderr_;
  }
}

// Closed standard descriptors are never handed to the output: the render's progress lines do
// not end up inside the WAV, and the file is the one a normal run writes.
TEST_F(SongTool, ClosedStandardDescriptorsLeaveTheOutputAlone) {
  writeFile("song.bin", fixtureSong().build());
  const std::string render = "render '" + path("song.bin") + "' '";
  ASSERT_EQ(shell(render + path("normal.wav") + "' --seconds 1"), 0) << stderr_;
  for (const char* closing : {"2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    std::string command = std::string(RUVO_SONG_TOOL) + " " + render + path("closed.wav") +
                          "' --seconds 1 " + closing;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(path("closed.wav")), readFile(path("normal.wav")));
  }
}

// A FIFO, a link to one (as /dev/stdout is a link to the pipe) and a device receive the bytes in
// place and stay what they were. (Copies in the test's folder: a fault here must not be able to
// replace the machine's own /dev/null.)
TEST_F(SongTool, OutputsThatAreNotFilesAreWrittenInPlace) {
  writeFile("song.bin", fixtureSong().build());
  const std::string render = "render '" + path("song.bin") + "' ";
  ASSERT_EQ(shell(render + "'" + path("file.wav") + "' --seconds 1"), 0) << stderr_;
  const std::vector<uint8_t> expected = readFile(path("file.wav"));
  ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(symlink(path("pipe.wav").c_str(), path("stdout").c_str()), 0);
  const bool haveNull = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    std::string output;
    std::string received;  // where a reader of the FIFO puts what it got
  };
  const std::string tool = RUVO_SONG_TOOL;
  std::vector<Case> cases = {{"pipe.wav", "a.wav"}, {"stdout", "b.wav"}};
  if (haveNull) cases.push_back({"null", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::string command = tool + " " + render + "'" + path(c.output) + "' --seconds 1 2>/dev/null";
    // The reader gives up after a while: a FIFO replaced by a file would leave it waiting.
    if (!c.received.empty()) {
      command = "timeout 20 cat '" + path("pipe.wav") + "' > '" + path(c.received) + "' & " +
                command + " && wait";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    if (!c.received.empty()) {
      EXPECT_EQ(readFile(path(c.received)), expected);
    }
  }
  struct stat info {};
  ASSERT_EQ(stat(path("pipe.wav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(path("stdout").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  if (haveNull) {
    ASSERT_EQ(stat(path("null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A replaced file keeps its permissions; a read-only one is replaced only with --force.
TEST_F(SongTool, TheTargetKeepsItsModeAndAReadOnlyOneNeedsForce) {
  writeFile("song.bin", fixtureSong().build());
  const std::string render = "render '" + path("song.bin") + "' '" + path("out.wav") + "'";
  writeFile("out.wav", {'o', 'l', 'd'});
  chmod(path("out.wav").c_str(), 0600);
  ASSERT_EQ(run(render + " --seconds 0.5"), 0) << stderr_;
  struct stat info {};
  ASSERT_EQ(stat(path("out.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 44 + 22050 * 4);

  writeFile("out.wav", {'o', 'l', 'd'});
  chmod(path("out.wav").c_str(), 0444);
  EXPECT_EQ(run(render + " --seconds 0.5"), 1);
  EXPECT_NE(stderr_.find("read-only (--force replaces it)"), std::string::npos) << stderr_;
  EXPECT_EQ(readFile(path("out.wav")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  ASSERT_EQ(run(render + " --seconds 0.5 --force"), 0) << stderr_;
  ASSERT_EQ(stat(path("out.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 44 + 22050 * 4);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// Started with SIGHUP ignored (nohup), a render keeps running through a hang-up and keeps its
// work; it still cleans up on the signals it was left to handle.
TEST_F(SongTool, AnIgnoredHangUpStaysIgnored) {
  writeFile("song.bin", fixtureSong().build());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    std::freopen("/dev/null", "w", stderr);
    execl(RUVO_SONG_TOOL, RUVO_SONG_TOOL, "render", path("song.bin").c_str(),
          path("out.wav").c_str(), "--seconds", "3600", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int tries = 0; tries < 2000 && temporaries().empty(); ++tries) usleep(5000);
  ASSERT_EQ(temporaries().size(), 1u);
  kill(child, SIGHUP);
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the hang-up ended the render";
  EXPECT_EQ(temporaries().size(), 1u);
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A link planted where an older tool put its temporary file is neither followed nor replaced:
// the render goes to a file of its own and the link's target keeps its bytes.
TEST_F(SongTool, PlantedLinkBesideTheOutputIsNeverWrittenThrough) {
  writeFile("song.bin", fixtureSong().build());
  writeFile("victim.txt", {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink(path("victim.txt").c_str(), path("out.wav.partial").c_str()), 0);
  ASSERT_EQ(run("render '" + path("song.bin") + "' '" + path("out.wav") + "' --seconds 0.5"), 0)
      << stderr_;
  EXPECT_EQ(readFile(path("victim.txt")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  struct stat info {};
  ASSERT_EQ(lstat(path("out.wav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 44 + 22050 * 4);
}

// A render stopped by SIGTERM, SIGINT or SIGHUP ends with that signal and leaves neither the
// output nor its temporary behind.
TEST_F(SongTool, InterruptedRenderLeavesNoFileBehind) {
  writeFile("song.bin", fixtureSong().build());
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      execl(RUVO_SONG_TOOL, RUVO_SONG_TOOL, "render", path("song.bin").c_str(),
            path("out.wav").c_str(), "--seconds", "3600", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the render is writing its temporary file, then stop it.
    for (int tries = 0; tries < 2000 && temporaries().empty(); ++tries) usleep(5000);
    ASSERT_EQ(temporaries().size(), 1u);
    usleep(50000);
    kill(child, signalNumber);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(exists(path("out.wav")));
  }
}

// SDL's dummy driver consumes sound at the real rate without any hardware: the song is played
// through the engine's thread and ring, two seconds of ring silence first, to its end.
TEST_F(SongTool, PlayRunsTheSongThroughTheAudioDeviceToItsEnd) {
  writeFile("song.bin", fixtureSong().build());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run("play '" + path("song.bin") + "' --seconds 0.5", "SDL_AUDIODRIVER=dummy"), 0)
      << stderr_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 2.5);  // it waited for the sound to be heard, not only rendered
  EXPECT_NE(stderr_.find("(100%)"), std::string::npos) << stderr_;

  EXPECT_EQ(run("play '" + path("song.bin") + "'", "SDL_AUDIODRIVER=no-such-driver"), 1);
  EXPECT_NE(stderr_.find("no audio device"), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace ruvo::test
