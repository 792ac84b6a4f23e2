#include "music/stepped_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_devices.h"
#include "music/offline.h"
#include "song_builder.h"

namespace ruvo::test {
namespace {

// A ramp instrument into the master, with a tempo change, so that every written frame shows
// its own song position and rows of two lengths are crossed.
std::vector<uint8_t> rampSong() {
  SongBuilder builder;
  builder.addTempoRow(255, 4, 135);
  builder.addTempoRow(255, 255, 255);
  builder.addTempoRow(255, 255, 97);
  DeviceSpec field = device(20);
  field.columns.assign(static_cast<size_t>(SongBuilder::columnsFor(field)), 0);
  field.columns[0] = 50;
  field.columns[2] = 1;  // ramp
  builder.add(field);
  builder.connect(1, 0);
  return builder.build();
}

void load(SteppedPlayback& playback, const std::vector<uint8_t>& song) {
  SongError error;
  ASSERT_TRUE(playback.load(song.data(), static_cast<uint32_t>(song.size()), fakeFactory(), error))
      << error.message;
}

TEST(SteppedPlayback, EveryFrameReadsExactlyItsShowTime) {
  const std::vector<uint8_t> song = rampSong();
  for (uint32_t fps : {1u, 24u, 25u, 30u, 50u, 60u, 120u}) {
    SteppedPlayback playback;
    load(playback, song);
    for (uint32_t frame = 0; frame * 1000 / fps < 30000; ++frame) {
      const uint32_t ms = frame * 1000 / fps;
      const MusicTime time = playback.advanceTo(ms);
      ASSERT_EQ(time.milliseconds, ms) << "frame " << frame << " at " << fps << " fps";
    }
  }
}

TEST(SteppedPlayback, ReadsEveryMillisecondAndStartsPartWay) {
  const std::vector<uint8_t> song = rampSong();  // the engine reads the song's tables in place
  SteppedPlayback every;
  load(every, song);
  for (uint32_t ms = 0; ms <= 40000; ++ms) ASSERT_EQ(every.advanceTo(ms).milliseconds, ms);

  SteppedPlayback late;
  load(late, song);
  for (uint32_t ms : {12345u, 12346u, 29999u, 100000u}) {
    EXPECT_EQ(late.advanceTo(ms).milliseconds, ms);
  }
}

TEST(SteppedPlayback, WritesTheSongSampleExactlyAsTheOfflineRenderer) {
  const std::vector<uint8_t> song = rampSong();
  SteppedPlayback playback;
  load(playback, song);
  std::vector<int16_t> stepped;
  // Uneven steps, some longer than half the ring, some of a single millisecond.
  for (uint32_t ms : {0u, 1u, 2u, 33u, 66u, 1500u, 1501u, 4000u, 4017u, 9000u}) {
    playback.advanceTo(ms);
    const WrittenSound written = playback.lastWritten();
    ASSERT_EQ(written.firstFrame, stepped.size() / 2);
    stepped.insert(stepped.end(), written.samples, written.samples + written.frames * 2);
  }
  // The output thread stays the ring's length ahead of what is heard.
  EXPECT_EQ(playback.framesWritten(), SteppedPlayback::ringFramesAt(9000));
  EXPECT_EQ(stepped.size() / 2, (9000u + 2000u) * 441u / 10u);

  std::vector<int16_t> offline(stepped.size());
  SongError error;
  ASSERT_TRUE(renderSongOffline(song.data(), static_cast<uint32_t>(song.size()), fakeFactory(),
                                offline.data(), static_cast<uint32_t>(offline.size() / 2), nullptr,
                                0, error));
  ASSERT_EQ(stepped, offline);
  EXPECT_NE(stepped[2 * 1000],
            stepped[2 * 1001]);  // the ramp moves: the comparison means something
}

}  // namespace
}  // namespace ruvo::test
