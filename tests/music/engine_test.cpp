#include "music/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "fake_devices.h"
#include "song_builder.h"

namespace ruvo::test {
namespace {

TEST(Pcm16, GainScalesTruncatesAndClamps) {
  struct Case {
    float sample;
    uint32_t gain;
    int16_t expected;
  };
  const Case cases[] = {
      {1.0f, 255, 32385},
      {1.3f, 255, 32767},
      {-1.3f, 255, -32768},
      {1.0f, 254, 32258},
      {-1.0f, 254, -32258},
      {0.5f, 254, 16129},
      {-0.001f, 254, -32},
      {0.001f, 254, 32},
      {1.0f, 0, 0},
      {1e30f, 1, 32767},
      {-1e30f, 1, -32768},
      {std::numeric_limits<float>::infinity(), 254, 32767},
      {std::numeric_limits<float>::quiet_NaN(), 254, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toPcm16(c.sample, c.gain), c.expected) << c.sample << " at " << c.gain;
  }
}

TEST(MemoryRing, LockSplitsAWrappingRangeIntoTwoRegions) {
  struct Case {
    uint32_t offset, bytes;
    bool ok;
    uint32_t firstBytes, secondBytes;
  };
  const Case cases[] = {
      {0, 400, true, 400, 0},           {kRingBytes - 8, 8, true, 8, 0},
      {kRingBytes - 8, 16, true, 8, 8}, {4, kRingBytes, true, kRingBytes - 4, 4},
      {kRingBytes, 4, false, 0, 0},     {0, kRingBytes + 4, false, 0, 0},
  };
  SteppedRing ring;
  auto* base = reinterpret_cast<uint8_t*>(ring.samples());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
    RingRegions regions;
    ASSERT_EQ(ring.lock(c.offset, c.bytes, regions), c.ok);
    EXPECT_EQ(regions.firstBytes, c.firstBytes);
    EXPECT_EQ(regions.secondBytes, c.secondBytes);
    if (!c.ok) continue;
    EXPECT_EQ(regions.first, base + c.offset);
    EXPECT_EQ(regions.second, c.secondBytes ? base : nullptr);
  }
}

// A one-row device field: p0 = value x 100, p2 = 1 for the ramp.
DeviceSpec instrument(uint8_t p0, bool ramp = false) {
  DeviceSpec field = device(20);
  field.columns.assign(static_cast<size_t>(SongBuilder::columnsFor(field)), 0);
  field.columns[0] = p0;
  field.columns[2] = ramp ? 1 : 0;
  return field;
}

struct Harness {
  std::vector<uint8_t> bytes;
  SteppedRing ring;
  VirtualClock clock;
  MusicEngine engine;

  explicit Harness(SongBuilder& builder) {
    bytes = builder.build();
    engine.attach(&ring, &clock);
    SongError error;
    EXPECT_TRUE(
        engine.load(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), error))
        << error.message;
  }
  const Song& song() const { return engine.song(); }
  // Renders everything the ring has freed; returns the block lengths of the passes.
  std::vector<int32_t> drain() {
    std::vector<int32_t> blocks;
    while (engine.freeFrames() > 0) {
      engine.renderPass();
      blocks.push_back(engine.blockLength());
    }
    return blocks;
  }
  // Plays `frames` more frames (in steps the ring accepts) and renders them.
  void play(uint32_t frames) {
    while (frames > 0) {
      uint32_t step = frames < 40000 ? frames : 40000;
      ring.advance(step);
      drain();
      frames -= step;
    }
  }
  int16_t ringSample(uint32_t frame, int channel) const {
    return ring.samples()[2 * (frame % kRingFrames) + channel];
  }
};

TEST(OutputThread, FirstPassTicksEveryDeviceInIndexOrderBeforeAnyAudio) {
  SongBuilder builder;
  builder.add(instrument(50));
  builder.add(device(4));
  builder.add(device(22));
  builder.connect(1, 2);
  Harness h(builder);
  h.ring.advance(100);
  h.engine.renderPass();
  EXPECT_EQ(h.engine.blockLength(), 0);
  EXPECT_EQ(h.engine.framesRendered(), -88200);
  EXPECT_EQ(h.engine.rowCounter(), 1);
  EXPECT_EQ(h.engine.samplesLeftInRow(), 4900);
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(fake(h.song(), d)->ticks, 1);
    EXPECT_EQ(fake(h.song(), d)->renders, 0);
  }
  EXPECT_LT(fake(h.song(), 1)->lastTickStamp, fake(h.song(), 2)->lastTickStamp);
  EXPECT_LT(fake(h.song(), 2)->lastTickStamp, fake(h.song(), 3)->lastTickStamp);
}

TEST(OutputThread, BlocksStopAtRowStartsAndEveryRowIsTickedFirst) {
  SongBuilder builder;
  builder.bpm = 255;
  builder.rowsPerBeat = 255;  // 40 frames a row
  builder.add(instrument(50));
  builder.connect(1, 0);
  Harness h(builder);
  h.engine.renderPass();  // row 0 starts
  h.ring.advance(100);
  EXPECT_EQ(h.drain(), (std::vector<int32_t>{40, 40, 20}));
  EXPECT_EQ(h.engine.rowCounter(), 3);
  EXPECT_EQ(h.engine.samplesLeftInRow(), 20);
  EXPECT_EQ(fake(h.song(), 1)->ticks, 3);
  EXPECT_EQ(h.engine.framesRendered(), -88200 + 100);
  EXPECT_EQ(h.engine.writePosition(), 100u);
  h.ring.advance(30);
  EXPECT_EQ(h.drain(), (std::vector<int32_t>{20, 10}));
  EXPECT_EQ(fake(h.song(), 1)->ticks, 4);
}

// The fuzzers' shortcut: the rest of a row is dropped, the next row starts with its ticks and
// tempo row, and the next block begins there.
TEST(OutputThread, SkippingTheRestOfARowStartsTheNextAtOnce) {
  SongBuilder builder;
  builder.bpm = 255;
  builder.rowsPerBeat = 255;  // 40 frames a row
  builder.addTempoRow(255, 255, 255);
  builder.addTempoRow(100, 255, 255);
  builder.add(instrument(50));
  builder.connect(1, 0);
  Harness h(builder);
  h.engine.renderPass();  // row 0 starts
  h.ring.advance(10);
  EXPECT_EQ(h.drain(), (std::vector<int32_t>{10}));
  h.engine.skipRestOfRow();
  EXPECT_EQ(h.engine.rowCounter(), 2);
  EXPECT_EQ(h.engine.samplesLeftInRow(), 40);
  EXPECT_EQ(h.engine.masterGain(), 100);
  EXPECT_EQ(fake(h.song(), 1)->ticks, 2);
  h.ring.advance(50);
  EXPECT_EQ(h.drain(), (std::vector<int32_t>{40, 10}));
  EXPECT_EQ(h.engine.writePosition(), 60u);
}

TEST(OutputThread, TempoTableRowsApplyAtTheirRowStarts) {
  SongBuilder builder;
  builder.addTempoRow(255, 4, 135);
  builder.addTempoRow(100, 255, 255);
  builder.addTempoRow(255, 255, 120);
  builder.add(instrument(50));
  builder.connect(1, 0);
  Harness h(builder);
  struct Expect {
    int32_t rowCounter;
    uint8_t gain;
    uint32_t bpm;
    int32_t samplesPerRow;
  };
  const Expect rows[] = {
      {1, 254, 135, 4900}, {2, 100, 135, 4900}, {3, 100, 120, 5512}, {4, 100, 120, 5512}};
  h.engine.renderPass();
  for (const Expect& e : rows) {
    while (h.engine.rowCounter() < e.rowCounter) {
      if (h.engine.freeFrames() == 0) h.ring.advance(1000);
      h.engine.renderPass();
    }
    SCOPED_TRACE(e.rowCounter);
    EXPECT_EQ(h.engine.masterGain(), e.gain);
    EXPECT_EQ(h.engine.bpm(), e.bpm);
    EXPECT_EQ(h.engine.rowsPerBeat(), 4u);
    EXPECT_EQ(h.engine.samplesLeftInRow(), e.samplesPerRow);
  }
  // Row 1 played at gain 100: 100 x 0.5 x 127.
  EXPECT_EQ(h.ringSample(4900, 0), 6350);
  EXPECT_EQ(h.ringSample(4899, 0), 16129);  // row 0 at the initial 254
}

TEST(OutputThread, EmptyTempoTableKeepsTheHeaderTempo) {
  SongBuilder builder;
  builder.bpm = 130;
  builder.add(instrument(50));
  Harness h(builder);
  h.engine.renderPass();
  h.play(5088 * 3);
  EXPECT_EQ(h.engine.rowCounter(), 4);
  EXPECT_EQ(h.engine.bpm(), 130u);
  EXPECT_EQ(h.engine.masterGain(), 254);
}

TEST(OutputThread, BlockAcrossTheRingEndIsWrittenWithoutGapOrOverlap) {
  SongBuilder builder;
  builder.add(instrument(0, true));
  builder.connect(1, 0);
  Harness h(builder);
  h.engine.renderPass();
  h.play(kRingFrames - 150);
  h.ring.advance(400);  // 150 frames to the end, 250 after the wrap
  std::vector<int32_t> blocks = h.drain();
  ASSERT_FALSE(blocks.empty());
  for (uint32_t s = kRingFrames - 160; s < kRingFrames + 250; ++s) {
    int16_t expected = toPcm16(rampValue(s), 254);
    ASSERT_EQ(h.ringSample(s, 0), expected) << "song frame " << s;
    ASSERT_EQ(h.ringSample(s, 1), toPcm16(-rampValue(s), 254)) << "song frame " << s;
  }
  EXPECT_EQ(h.engine.writePosition(), 250u);
}

TEST(OutputThread, MoreThanHalfTheRingFreeMeansNothingToDo) {
  SongBuilder builder;
  Harness h(builder);
  struct Case {
    uint32_t cursorFrame;
    int32_t free;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{44100, 44100}, Case{44101, 0}, Case{88199, 0}}) {
    h.ring.setCursorFrame(c.cursorFrame);
    EXPECT_EQ(h.engine.freeFrames(), c.free) << c.cursorFrame;
  }
}

// The clock against a ring and a counter that move together, one millisecond tick at a time.
struct ClockHarness : Harness {
  using Harness::Harness;
  void playMs(uint32_t ms) {
    clock.advance(ms);
    play(ms * 441 / 10);
  }
};

TEST(MusicClock, ReadsZeroForTwoSecondsThenFollowsTheCounter) {
  SongBuilder builder;
  ClockHarness h(builder);
  h.engine.startClock();
  h.engine.renderPass();
  struct Step {
    uint32_t advanceMs;
    uint32_t expectedMs;
  };
  const Step steps[] = {{0, 0},     {1000, 0},   {990, 0},    {10, 0},
                        {500, 500}, {500, 1000}, {1000, 2000}};
  for (const Step& s : steps) {
    h.playMs(s.advanceMs);
    EXPECT_EQ(h.engine.musicClock().milliseconds, s.expectedMs);
  }
  EXPECT_FLOAT_EQ(h.engine.musicClock().rowPosition, 18.0f);  // 135 BPM x 4 rows: 9 rows/s
}

TEST(MusicClock, FreeFramesCountAsHeardBeforeTheyAreRendered) {
  SongBuilder builder;
  ClockHarness h(builder);
  h.engine.startClock();
  h.engine.renderPass();
  h.clock.advance(3000);
  h.play(88200 + 44100);
  h.ring.advance(441);  // freed, not yet rendered
  h.clock.advance(10);
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1010u);
  h.drain();
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1010u);
}

TEST(MusicClock, CorrectsOnlyWhenCounterAndAudioDifferByMoreThan500Ms) {
  SongBuilder builder;
  ClockHarness h(builder);
  h.engine.startClock();
  h.engine.renderPass();
  h.playMs(3000);
  ASSERT_EQ(h.engine.musicClock().milliseconds, 1000u);
  h.clock.advance(500);  // the counter runs ahead of the audio by 500 ms: tolerated
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1500u);
  h.clock.advance(1);  // 501: this reading is still uncorrected...
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1501u);
  // ...the next is pulled onto the audio (1000), which the clock holds at 1501 until it passes.
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1501u);
  h.playMs(400);
  EXPECT_EQ(h.engine.musicClock().milliseconds, 1501u);
  h.playMs(600);
  // The counter's seconds accumulate in double: 4.501 s may read as 4500.99999 ms.
  EXPECT_NEAR(h.engine.musicClock().milliseconds, 2000u, 1);
}

// A play cursor that now and then reads far ahead of the audio heard and then falls back (as one
// under Wine does): the correction follows it both ways, and the clock never steps back.
TEST(MusicClock, NeverStepsBackWhileAJitteringCursorPullsTheCorrectionBothWays) {
  SongBuilder builder;
  ClockHarness h(builder);
  h.engine.startClock();
  h.engine.renderPass();
  h.playMs(3000);
  uint32_t last = h.engine.musicClock().milliseconds;
  ASSERT_EQ(last, 1000u);
  bool jumpedAhead = false;
  for (int i = 0; i < 90; ++i) {
    h.playMs(20);
    const uint32_t cursor = h.ring.playCursor() / kFrameBytes;
    const bool leap = i % 3 == 0;
    if (leap) h.ring.setCursorFrame(cursor + 26000 + (i * 997) % 14000);  // 0.6 to 0.9 s ahead
    const uint32_t ms = h.engine.musicClock().milliseconds;
    h.ring.setCursorFrame(cursor);
    ASSERT_GE(ms, last) << "reading " << i;
    jumpedAhead = jumpedAhead || ms > last + 500;
    last = ms;
  }
  EXPECT_TRUE(jumpedAhead);  // a leap moved the clock forward by the full difference
  // Steady again: the clock is pulled back onto the audio (1000 + 90 x 20 + 3000 ms) once it
  // has caught up with what it returned.
  h.playMs(3000);
  h.engine.musicClock();
  h.playMs(20);
  EXPECT_NEAR(h.engine.musicClock().milliseconds, 5820u, 1);
}

TEST(MusicClock, RowPositionUsesTheCurrentTempo) {
  SongBuilder builder;
  builder.bpm = 120;
  builder.rowsPerBeat = 8;
  ClockHarness h(builder);
  h.engine.startClock();
  h.engine.renderPass();
  h.playMs(2750);
  MusicTime t = h.engine.musicClock();
  EXPECT_EQ(t.milliseconds, 750u);
  EXPECT_FLOAT_EQ(t.rowPosition, 12.0f);  // 16 rows a second
}

// A ring that refuses to play.
class DeadRing : public SteppedRing {
 public:
  bool play() override { return false; }
};

TEST(OutputThreadLifecycle, StopReturnsWhetherTheThreadNeverStartedEndedEarlyOrRuns) {
  SongBuilder builder;
  builder.add(instrument(50));
  builder.connect(1, 0);
  {
    Harness never(builder);
    never.engine.stopThread();
    EXPECT_EQ(never.engine.stopFlag(), kStopRun);
  }
  {
    std::vector<uint8_t> bytes = builder.build();
    DeadRing ring;
    VirtualClock clock;
    MusicEngine engine;
    engine.attach(&ring, &clock);
    SongError error;
    ASSERT_TRUE(
        engine.load(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), error));
    ASSERT_TRUE(engine.startThread());
    engine.stopThread();
    EXPECT_EQ(engine.stopFlag(), kStopFinished);
    EXPECT_EQ(engine.framesRendered(), -88200);
  }
  {
    std::vector<uint8_t> bytes = builder.build();
    VirtualClock clock;
    VirtualRing ring(clock);
    MusicEngine engine;
    engine.attach(&ring, &clock);
    SongError error;
    ASSERT_TRUE(
        engine.load(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), error));
    ASSERT_TRUE(engine.startThread());
    // The ring starts playing on the thread; keep time moving until audio has been rendered.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.framesRendered() == -88200 && std::chrono::steady_clock::now() < deadline) {
      clock.advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(engine.framesRendered(), -88200);
    engine.stopThread();
    EXPECT_EQ(engine.stopFlag(), kStopFinished);
    uint32_t held = ring.playCursor();
    clock.advance(100);
    EXPECT_EQ(ring.playCursor(), held);  // stopped: the cursor holds
  }
}

TEST(OutputThreadLifecycle, ShowCallsWorkWithoutAnAudioDevice) {
  EXPECT_EQ(musicClock().milliseconds, 0u);  // before start
  stopMusic();                               // before start: returns
  SongBuilder builder;
  builder.add(instrument(50));
  builder.connect(1, 0);
  static std::vector<uint8_t> bytes = builder.build();  // the song outlives the engine
  ASSERT_TRUE(startMusic(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory()))
      << musicError();
  EXPECT_EQ(musicClock().milliseconds, 0u);  // the ring's first two seconds are silence
  stopMusic();
  stopMusic();
}

}  // namespace
}  // namespace ruvo::test
