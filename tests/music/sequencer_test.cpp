/*
 * Tests the Sequencer's block rendering on songs built with SongBuilder and made of FakeDevices.
 * The tests check which devices render for a given type, row range and routed input, how
 * connection levels scale signals into later devices and into device 0, the master bus, and that
 * buffers hold nothing over from earlier blocks. Graph loads a song, allocates the sequencer,
 * ticks each device once, and on destruction releases the sequencer before the song.
 */
#include "music/sequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_devices.h"
#include "song_builder.h"

namespace ruvo::test {
namespace {

// One-row device whose first two parameters are p0 (output value x 100) and p1 (1 = render
// returns 0).
DeviceSpec withParams(uint8_t type, uint8_t p0, uint8_t p1 = 0, uint16_t startRow = 0,
                      uint16_t endRow = 65535) {
  DeviceSpec field = device(type);
  field.startRow = startRow;
  field.endRow = endRow;
  // The column count comes from the type's width so the record parses; p0 and p1 land only where
  // the table has that many columns.
  field.columns.assign(static_cast<size_t>(SongBuilder::columnsFor(field)), 0);
  if (!field.columns.empty()) field.columns[0] = p0;
  if (field.columns.size() > 1) field.columns[1] = p1;
  return field;
}

struct Graph {
  std::vector<uint8_t> bytes;
  Song song;
  Sequencer sequencer;
  // Prefilled with 99 so a test can tell which samples the sequencer left unwritten; it holds at
  // most 64 stereo frames.
  std::vector<float> out = std::vector<float>(2 * 64, 99.0f);

  explicit Graph(SongBuilder& builder) {
    bytes = builder.build();
    SongError error;
    EXPECT_TRUE(
        loadSong(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), song, error))
        << error.message;
    EXPECT_TRUE(sequencer.allocate(song));
    // Starts at 1 because device 0 is the master bus.
    for (int d = 1; d < song.deviceCount; ++d) song.devices[d]->tick();
  }
  ~Graph() {
    sequencer.release();
    releaseSong(song);
  }
  void block(int frames, int rowCounter) { sequencer.renderBlock(out.data(), frames, rowCounter); }
  int renders(int d) const { return fake(song, d)->renders; }
};

struct GatingCase {
  uint8_t type;
  uint16_t startRow, endRow;
  int rowCounter;
  bool fed;  // an always-playing instrument is connected into it
  bool renders;
};

TEST(SequencerGating, ByTypeRowsAndInput) {
  std::vector<GatingCase> cases;
  // Row-gated types render only while rowCounter is within startRow..endRow (2..4 here) or when
  // fed. Types 5, 16 and 22 render even outside their rows, and the remaining types render only
  // when fed.
  for (uint8_t type : {1, 3, 7, 17, 18, 20, 21, 23}) {
    cases.push_back({type, 2, 4, 1, false, false});
    cases.push_back({type, 2, 4, 2, false, true});
    cases.push_back({type, 2, 4, 4, false, true});
    cases.push_back({type, 2, 4, 5, false, false});
    cases.push_back({type, 2, 4, 5, true, true});  // outside its rows, routed input still counts
  }
  for (uint8_t type : {5, 16, 22}) cases.push_back({type, 9, 9, 1, false, true});
  for (uint8_t type : {2, 4, 6, 8, 9, 15, 19, 24, 25}) {
    cases.push_back({type, 0, 65535, 1, false, false});
    cases.push_back({type, 0, 65535, 1, true, true});
  }
  for (const GatingCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << int(c.type) << " row " << c.rowCounter << (c.fed ? " fed" : ""));
    SongBuilder builder;
    builder.add(withParams(20, 10));
    DeviceSpec field = withParams(c.type, 0, 0, c.startRow, c.endRow);
    // These three types need a prefix for their record to parse.
    if (c.type == 18) field.prefix = sampleBlock({});
    if (c.type == 21) field.prefix = rawSamplerPrefix(1);
    if (c.type == 23) field.prefix = bankHeader();
    builder.add(field);
    // Device 1 is a type-20 instrument with no row limits, so it plays in every row and feeds
    // device 2.
    if (c.fed) builder.connect(1, 2, 255);
    builder.connect(2, 0, 255);
    Graph graph(builder);
    graph.block(8, c.rowCounter);
    EXPECT_EQ(graph.renders(2), c.renders ? 1 : 0);
  }
}

TEST(SequencerRouting, MixesAtLevelOver255IntoLaterDevicesAndOutputsDeviceZero) {
  SongBuilder builder;
  builder.add(withParams(20, 50));  // 1: +0.5 / -0.5
  builder.add(withParams(20, 20));  // 2: +0.2 / -0.2
  builder.add(withParams(2, 100));  // 3: effect, adds 1.0
  // 51 / 255 = 0.2. Device 3's left input is therefore 0.5 x 0.2 + 0.2 = 0.3, and the master gets
  // 0.3 + 1.0 from device 3 plus 0.2 x 102 / 255 = 0.08 directly.
  builder.connect(1, 3, 51);        // 0.5 x 0.2
  builder.connect(2, 3, 255);
  builder.connect(3, 0, 255);
  builder.connect(2, 0, 102);  // 0.2 x 0.4
  Graph graph(builder);
  graph.block(4, 1);
  EXPECT_NEAR(fake(graph.song, 3)->lastInputLeft, 0.1f + 0.2f, 1e-6);  // its input was the sum
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(graph.out[2 * k], 0.3f + 1.0f + 0.08f, 1e-6);
    EXPECT_NEAR(graph.out[2 * k + 1], -0.3f + 1.0f - 0.08f, 1e-6);
  }
  EXPECT_EQ(graph.out[8], 99.0f);  // only frames x 2 floats are written
}

TEST(SequencerRouting, LevelZeroStillMakesTheDestinationRender) {
  SongBuilder builder;
  builder.add(withParams(20, 50));
  builder.add(withParams(4, 0));
  builder.connect(1, 2, 0);
  builder.connect(2, 0, 255);
  Graph graph(builder);
  graph.block(4, 1);
  EXPECT_EQ(graph.renders(2), 1);
  // A zero level scales the source to silence, yet the destination still counts as fed.
  EXPECT_EQ(fake(graph.song, 2)->inputPeak, 0.0f);
  EXPECT_TRUE(graph.sequencer.activeInput(0));
}

TEST(SequencerRouting, RenderReturningZeroRoutesNothing) {
  SongBuilder builder;
  builder.add(withParams(20, 50, 1));  // renders a signal but reports none
  builder.add(withParams(4, 0));
  builder.connect(1, 2, 255);
  builder.connect(1, 0, 255);
  builder.connect(2, 0, 255);
  Graph graph(builder);
  graph.block(4, 1);
  EXPECT_EQ(graph.renders(1), 1);
  EXPECT_EQ(graph.renders(2), 0);
  // Device 1 wrote 0.5 into its buffer, but its zero return keeps that out of both device 2 and
  // the master.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(graph.out[i], 0.0f) << i;
}

TEST(SequencerRouting, BuffersStartEveryBlockAtZero) {
  SongBuilder builder;
  builder.add(withParams(20, 50, 0, 1, 1));  // plays in row 1 only
  builder.add(withParams(16, 0));            // always rendered effect, passes its input
  builder.connect(1, 2, 255);
  builder.connect(2, 0, 255);
  Graph graph(builder);
  graph.block(4, 1);
  // In row 1 the instrument plays, and the effect passes its 0.5 to the master.
  EXPECT_FLOAT_EQ(graph.out[0], 0.5f);
  graph.block(4, 2);
  EXPECT_EQ(graph.renders(2), 2);
  EXPECT_EQ(fake(graph.song, 2)->lastInputLeft, 0.0f);  // nothing left over from the last block
  EXPECT_EQ(graph.out[0], 0.0f);
}

TEST(SequencerRouting, ALongBlockAfterAShortOneLeavesNothingOfAnEarlierLongBlock) {
  // Blocks clear only what earlier blocks may have written: a long block, a short one, then a
  // long one again must not see the first block's tail.
  SongBuilder builder;
  builder.add(withParams(20, 50, 0, 1, 1));  // plays in row 1 only
  builder.add(withParams(16, 0));            // always rendered effect, passes its input
  builder.connect(1, 2, 255);
  builder.connect(2, 0, 255);
  Graph graph(builder);
  graph.block(64, 1);
  // The last frame of the long block carries the signal, so a later stale tail would show.
  EXPECT_FLOAT_EQ(graph.out[2 * 63], 0.5f);
  graph.block(4, 2);
  graph.block(64, 2);
  // Every one of the 64 frames must be zero, including the tail of the first block that the short
  // block did not cover.
  for (int i = 0; i < 2 * 64; ++i) ASSERT_EQ(graph.out[i], 0.0f) << "sample " << i;
}

TEST(SequencerRouting, OnlyTheMasterBusGivesSilence) {
  SongBuilder builder;
  Graph graph(builder);
  // A song with no devices but the master bus still writes every frame, all as zeros.
  graph.block(16, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(graph.out[i], 0.0f);
}

TEST(SequencerRouting, MutedDeviceStillRendersAndFeedsSilence) {
  SongBuilder builder;
  builder.add(withParams(20, 50));
  builder.add(withParams(20, 20));
  builder.add(withParams(4, 0));
  builder.connect(1, 3, 255);
  builder.connect(2, 3, 255);
  builder.connect(3, 0, 255);
  Graph graph(builder);
  // The muted device renders but feeds silence, so only device 2's 0.2 reaches the output.
  graph.sequencer.setMuted(1, true);
  graph.block(4, 1);
  EXPECT_EQ(graph.renders(1), 1);
  EXPECT_NEAR(graph.out[0], 0.2f, 1e-6);
}

}  // namespace
}  // namespace ruvo::test
