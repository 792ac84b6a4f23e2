// Songs replaced while they play (the watch mode of ruvo-song): on a virtual ring whose cursor
// moves only when the test says so, a replacement must be heard within the lead from the row that
// was being written, a song started at row 0 must sound exactly as the offline render, loops must
// repeat their rows, and a source that does not compile must leave the last good song playing.
#include "music/live_playback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apps/ruvo-song/watch/source_watch.h"
#include "apps/ruvo-song/watch/watch_session.h"
#include "devices/standard_devices.h"
#include "music/offline.h"
#include "music/song_compiler.h"
#include "runtime/random.h"

namespace ruvo {
namespace {

// At 120 beats a minute and 4 rows a beat the song moves 8 rows a second. 5512 matches the
// samplesPerRow that the compiler test expects a song at this tempo to report.
constexpr uint32_t kFramesPerRow = 5512;  // 120 BPM, 4 rows a beat
constexpr uint32_t kStep = 441;           // the ring is filled every 10 ms of audio

// A 16-row song: a synth with a new note on every row, its pitch moved by `transpose`.
std::string songSource(int rows = 16, int transpose = 0) {
  std::string source = "bpm 120\nrows-per-beat 4\nrows " + std::to_string(rows) +
                       "\n"
                       "device 1 tone synth\n"
                       "  table song\n"
                       "  set unison=1 wave1=saw level1=200 release=20 frelease=1\n"
                       "end\n"
                       "device 2 tail echo\n"
                       "  set delay=3\n"
                       "end\n"
                       "route tone -> tail 200\n"
                       "route tone -> master 255\n"
                       "route tail -> master 255\n"
                       "pattern run tone 4\n  0 C4\n  1 E4\n  2 G4\n  3 C5\nend\n"
                       "arrange tone\n  0 run" +
                       (transpose ? "+" + std::to_string(transpose) : "") + "*" +
                       std::to_string(rows / 4) + "\nend\n";
  return source;
}

// EXPECT rather than ASSERT, since gtest's fatal assertions need a void function. A failed compile
// is reported, and whatever bytes were produced are still returned.
std::vector<uint8_t> compiled(const std::string& source) {
  std::vector<uint8_t> bytes;
  SongCompileError error;
  EXPECT_TRUE(compileSongSource(source, standardDeviceFactory(), bytes, error))
      << error.line << ": " << error.message;
  return bytes;
}

// Members are built in declaration order: the ring needs the clock, ringStart reads the ring's
// first play cursor, and the player needs the ring. Reordering them would read members that are
// not yet constructed.
class LivePlaybackTest : public testing::Test {
 protected:
  // Moves the ring on by `frames`, filling it every step as the watch loop does; keeps what the
  // player took when `heardSamples` is given.
  void play(uint32_t frames, std::vector<int16_t>* heardSamples = nullptr) {
    // Only whole steps are played, so frames is rounded up to a multiple of kStep:
    // play(kFramesPerRow) runs 13 steps, 5733 frames. Each step advances the clock, copies the
    // frames the cursor passed, then refills as the watch loop does.
    for (uint32_t done = 0; done < frames; done += kStep) {
      const uint64_t from = live.framesHeard();
      clock.advance(kStep);
      const uint64_t to = live.framesHeard();
      if (heardSamples) {
        for (uint64_t f = from; f < to; ++f) {
          // framesHeard counts from the start, so it is offset by the frame the cursor started on
          // and wrapped by the ring length. Each frame holds a left and a right sample.
          const uint32_t frame = static_cast<uint32_t>((ringStart + f) % kRingFrames);
          heardSamples->push_back(ring.samples()[2 * frame]);
          heardSamples->push_back(ring.samples()[2 * frame + 1]);
        }
      }
      live.fill();
    }
  }
  // Plays on until `done` says so; the frames it took, or -1 after ten seconds of audio.
  template <typename Done>
  int64_t playUntil(Done done) {
    // done is checked before each step, so a condition that is already true returns 0. Any other
    // result is a multiple of kStep.
    for (uint32_t frames = 0; frames < 10 * kSampleRate; frames += kStep) {
      if (done()) return frames;
      play(kStep);
    }
    return -1;
  }

  VirtualClock clock{kSampleRate};  // one tick per frame
  VirtualRing ring{clock};
  uint32_t ringStart = ring.playCursor() / kFrameBytes;
  LivePlayback live{ring, standardDeviceFactory()};
};

TEST_F(LivePlaybackTest, SongFromRowZeroSoundsExactlyAsTheOfflineRender) {
  const std::vector<uint8_t> bytes = compiled(songSource());
  // Captured before the song is loaded, so the offline render below can be reseeded to the same
  // point of the shared generator.
  const uint32_t generator = randomState();
  SongError error;
  ASSERT_TRUE(live.play(bytes, 0, error)) << error.message;
  ASSERT_TRUE(live.start());
  std::vector<int16_t> heard;
  // 6 rows round up to 75 steps, 33075 frames, which puts the heard row at 33075 / 5512 = 6.
  play(6 * kFramesPerRow, &heard);

  std::vector<int16_t> expected(heard.size());
  setRandomSeed(generator);
  // Renders exactly as many frames as were heard, with no muted devices.
  ASSERT_TRUE(renderSongOffline(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                standardDeviceFactory(), expected.data(),
                                static_cast<uint32_t>(expected.size() / 2), nullptr, 0, error));
  ASSERT_EQ(heard.size(), expected.size());
  // Compared with == so that a mismatch reports one line instead of printing both sample vectors.
  EXPECT_TRUE(heard == expected);
  EXPECT_EQ(live.heard().row, static_cast<int32_t>(heard.size() / 2 / kFramesPerRow));
}

TEST_F(LivePlaybackTest, ReplacementIsHeardWithinTheLeadFromTheRowBeingWritten) {
  SongError error;
  ASSERT_TRUE(live.play(compiled(songSource()), 0, error));
  ASSERT_TRUE(live.start());
  // The write head runs ahead of the heard position, so the row being written is at least the
  // heard row 5.
  play(5 * kFramesPerRow + 1000);
  const int32_t row = live.rowAtWriteHead();
  EXPECT_GE(row, 5);
  const uint64_t heardAtSwap = live.framesHeard();
  // Starting the replacement at the row being written leaves the write head where it was.
  ASSERT_TRUE(live.play(compiled(songSource(16, 7)), row, error)) << error.message;
  EXPECT_EQ(live.rowAtWriteHead(), row);

  const int64_t waited = playUntil([&] { return live.heard().song == 2; });
  ASSERT_GE(waited, 0);
  // The condition is checked once per step, so up to one kStep beyond the lead is allowed.
  EXPECT_LE(live.framesHeard() - heardAtSwap, LivePlayback::kDefaultLeadFrames + kStep);
  EXPECT_EQ(live.heard().row, row);
  play(kFramesPerRow);
  EXPECT_EQ(live.heard().row, row + 1);
}

TEST_F(LivePlaybackTest, LoopRepeatsItsRowsAndTheSongRepeatsWithoutOne) {
  SongError error;
  live.setLoop(2, 3);
  ASSERT_TRUE(live.play(compiled(songSource()), 0, error));
  ASSERT_TRUE(live.start());
  std::vector<int32_t> rows;  // each row heard, once per stretch
  // The row is sampled once per step and recorded only when it changes. With the loop over rows 2
  // and 3, eight rows of audio give the list below.
  for (uint32_t f = 0; f < 8 * kFramesPerRow; f += kStep) {
    if (rows.empty() || rows.back() != live.heard().row) rows.push_back(live.heard().row);
    play(kStep);
  }
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2, 3, 2, 3, 2, 3}));

  // The player is still running, so the 4-row song started at row 3 must play row 3, then wrap to
  // row 0 while the song count stays at 2.
  live.setLoop(0, -1);  // the whole song
  ASSERT_TRUE(live.play(compiled(songSource(4)), 3, error));
  ASSERT_GE(playUntil([&] { return live.heard().row == 3; }), 0);
  ASSERT_GE(playUntil([&] { return live.heard().row == 0; }), 0);
  EXPECT_EQ(live.heard().song, 2u);
}

TEST_F(LivePlaybackTest, RowOutsideAShorterSongStartsAtTheLoopStart) {
  SongError error;
  live.setLoop(1, -1);
  // Row 12 is outside the 8-row replacement, so it starts at the loop start, 1. No start() is
  // needed to place the write head.
  ASSERT_TRUE(live.play(compiled(songSource(16)), 12, error));
  ASSERT_TRUE(live.play(compiled(songSource(8)), 12, error));
  EXPECT_EQ(live.rowAtWriteHead(), 1);
  EXPECT_EQ(live.rowCount(), 8u);
}

TEST_F(LivePlaybackTest, SongThatDoesNotParseLeavesThePreviousOnePlaying) {
  SongError error;
  ASSERT_TRUE(live.play(compiled(songSource()), 0, error));
  ASSERT_TRUE(live.start());
  play(2 * kFramesPerRow);
  std::vector<uint8_t> broken = compiled(songSource());
  // Cut to half its length so that the bytes no longer load.
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(live.play(broken, 0, error));
  EXPECT_NE(std::string(error.message), "");
  // Each play of 2 rows is 25 steps, so the two come to 22050 frames in all, and the old song is
  // heard at row 4.
  play(2 * kFramesPerRow);
  EXPECT_EQ(live.heard().song, 1u);
  EXPECT_EQ(live.heard().row, 4);
}

// The session: a source file saved while it plays.
class WatchSessionTest : public LivePlaybackTest {
 protected:
  void SetUp() override {
    // Named after the process id so that concurrent runs get separate folders. The folder is
    // emptied before use.
    folder = testing::TempDir() + "ruvo_watch_" + std::to_string(getpid());
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    source = folder + "/song.song";
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  // Saves as an editor that writes a new file and renames it over the old one.
  void saveByRename(const std::string& text) const {
    // The rename replaces the watched path with a different file, which the watch must follow.
    std::ofstream(folder + "/.song.song.swp") << text;
    ASSERT_EQ(std::rename((folder + "/.song.song.swp").c_str(), source.c_str()), 0);
  }
  // Truncates and rewrites the same file.
  void saveInPlace(const std::string& text) const { std::ofstream(source) << text; }

  std::string folder;
  std::string source;
};

TEST_F(WatchSessionTest, CompileErrorGivesOneLineAndTheLastGoodSongPlaysOn) {
  saveInPlace(songSource());
  song_tool::WatchSession session(live, {source});
  std::string message;
  ASSERT_TRUE(session.reload(message)) << message;
  EXPECT_EQ(message, "playing " + source + " from row 0");
  ASSERT_TRUE(live.start());
  play(3 * kFramesPerRow);

  saveByRename(songSource() + "device 9 x sinth\nend\n");
  EXPECT_FALSE(session.reload(message));
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_EQ(message.rfind(source + ":23: ", 0), 0u) << message;
  // 3 rows and then 1 row of play come to 38 + 13 steps, 22491 frames, so the first song is heard
  // at row 4.
  play(kFramesPerRow);
  EXPECT_EQ(live.heard().song, 1u);
  EXPECT_EQ(live.heard().row, 4);

  saveByRename(songSource(16, 5));
  // The new version starts where the write head is, and the message names that row.
  const int32_t writing = live.rowAtWriteHead();
  ASSERT_TRUE(session.reload(message)) << message;
  EXPECT_EQ(message, "playing " + source + " from row " + std::to_string(writing));
  // The failed save was never loaded, so the good one that follows is song 2.
  ASSERT_GE(playUntil([&] { return live.heard().song == 2; }), 0);
}

TEST_F(WatchSessionTest, FromRowAndLoopChooseWhereEachVersionStarts) {
  struct Case {
    const char* name;
    song_tool::WatchOptions options;
    int32_t firstStart;
    int32_t laterStart;  // after playing two rows on; -1: the row being written
  };
  // As the case names show, the second initialiser is the from row (-1 where none is given) and
  // the last two are the loop's rows.
  const Case cases[] = {
      {"from row", {source, 6}, 6, 6},
      {"loop, writing inside it", {source, -1, 4, 9}, 4, -1},
      {"loop and a from row", {source, 5, 4, 9}, 5, 5},
  };
  saveInPlace(songSource());
  for (const Case& c : cases) {
    // Each case has its own player on the shared ring and clock, so time carries on across cases.
    LivePlayback playback(ring, standardDeviceFactory());
    song_tool::WatchSession session(playback, c.options);
    std::string message;
    ASSERT_TRUE(session.reload(message)) << message;
    EXPECT_EQ(playback.rowAtWriteHead(), c.firstStart) << c.name;
    playback.start();
    // Drives the clock and this case's player directly, since play() fills only the fixture's
    // player.
    for (uint32_t f = 0; f < 2 * kFramesPerRow; f += kStep) {
      clock.advance(kStep);
      playback.fill();
    }
    const int32_t writing = playback.rowAtWriteHead();
    ASSERT_TRUE(session.reload(message)) << message;
    EXPECT_EQ(playback.rowAtWriteHead(), c.laterStart >= 0 ? c.laterStart : writing) << c.name;
  }
}

TEST_F(WatchSessionTest, SourceWatchSeesSavesByRenameAndInPlaceButNotOtherFiles) {
  saveInPlace("one");
  song_tool::SourceWatch watch;
  std::string error;
  ASSERT_TRUE(watch.open(source, error)) << error;
  // A zero timeout only polls, and nothing has been saved since open.
  EXPECT_FALSE(watch.waitForSave(0));
  saveByRename("two");
  EXPECT_TRUE(watch.waitForSave(1000));
  // A save is reported once; the next poll finds nothing.
  EXPECT_FALSE(watch.waitForSave(0));
  saveInPlace("three");
  EXPECT_TRUE(watch.waitForSave(1000));
  std::ofstream(folder + "/other.song") << "four";
  // Another file in the same folder is not reported within 50 ms.
  EXPECT_FALSE(watch.waitForSave(50));
}

TEST(WatchArguments, RowRangeIsTwoRowsInOrder) {
  struct Case {
    const char* text;
    bool valid;
    int32_t first, last;
  };
  // The rejected inputs are a reversed range, a single row, an open end, a negative first row,
  // trailing text and a last row of 70000.
  const Case cases[] = {{"4-9", true, 4, 9},   {"0-0", true, 0, 0},     {"9-4", false, 0, 0},
                        {"4", false, 0, 0},    {"4-", false, 0, 0},     {"-1-4", false, 0, 0},
                        {"4-9x", false, 0, 0}, {"1-70000", false, 0, 0}};
  for (const Case& c : cases) {
    // Set to -1 because the outputs are checked only for valid text.
    int32_t first = -1, last = -1;
    EXPECT_EQ(song_tool::parseRowRange(c.text, first, last), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(first, c.first) << c.text;
      EXPECT_EQ(last, c.last) << c.text;
    }
  }
}

}  // namespace
}  // namespace ruvo
