/*
 * Tests parseSong and loadSong on byte streams written by SongBuilder. The tests check that each
 * device type's record is framed by its column width and prefix, and that the header, connections,
 * tempo table, types and render order are referenced in place inside the caller's bytes. They also
 * check that samples per row is truncated, that every malformed or cut song fails with a message
 * naming the field and its byte offset, and that song.devices stays null after a failure. Parsed
 * keeps the bytes alive beside the song that points into them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_devices.h"
#include "music/song.h"
#include "song_builder.h"

namespace ruvo::test {
namespace {

// The bytes must outlive the song, because the parsed song holds pointers into them.
struct Parsed {
  std::vector<uint8_t> bytes;
  Song song;
  SongError error;
  bool ok = false;
  ~Parsed() { releaseSong(song); }
};

// Only parses; the fake factory decides which type bytes are known.
void parse(SongBuilder& builder, Parsed& out) {
  out.bytes = builder.build();
  out.ok = parseSong(out.bytes.data(), static_cast<uint32_t>(out.bytes.size()), fakeFactory(),
                     out.song, out.error);
}

struct FramingCase {
  uint8_t type;
  uint8_t channelByte;
  std::vector<uint8_t> prefix;
  int columns;        // row-table columns in the song
  int tableChannels;  // channels the device's rows are laid out for
};

// Each type as the only instrument or effect, followed by a type-2 record that only parses if the
// first record was framed to the byte.
TEST(SongFraming, EveryTypeIsFramedByItsWidthAndPrefix) {
  // Types that use channels get channel bytes 2 or 3 and the rest get 7 or 255, so a width
  // computed from the wrong channel count would misplace the next record.
  const std::vector<FramingCase> cases = {
      {1, 7, {}, 17, 1},
      {2, 7, {}, 2, 1},
      {3, 7, {}, 11, 1},
      {4, 7, {}, 3, 1},
      {5, 7, {}, 10, 1},
      {6, 7, {}, 3, 1},
      {7, 3, {}, 20, 10},
      {8, 7, {}, 3, 1},
      {9, 7, {}, 9, 1},
      {15, 7, {}, 3, 1},
      {16, 7, {}, 5, 1},
      {17, 3, {}, 16, 10},
      {18, 3, sampleBlock({{4, 6}, {0, 3}}), 15, 3},
      {19, 7, {}, 8, 1},
      {20, 3, {}, 32, 10},
      {21, 3, rawSamplerPrefix(5), 19, 10},
      {21, 2, compressedSamplerPrefix(9, 320), 18, 10},
      {22, 7, {}, 5, 1},
      {23, 3, bankHeader(), 20, 10},
      {24, 7, {}, 8, 1},
      {25, 255, {}, 3, 1},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type));
    SongBuilder builder;
    DeviceSpec field;
    field.type = c.type;
    field.startRow = 3;
    field.endRow = 40000;
    field.rows = 4;
    field.channelByte = c.channelByte;
    field.prefix = c.prefix;
    // The type-2 record after it parses, with startRow 9, only if this record consumed exactly its
    // bytes.
    builder.add(field);
    DeviceSpec after;
    after.startRow = 9;
    builder.add(after);
    Parsed p;
    parse(builder, p);
    ASSERT_TRUE(p.ok) << p.error.message;
    const DeviceRecord& record = p.song.records[1];
    EXPECT_EQ(record.columnCount, c.columns);
    EXPECT_EQ(record.rowCount, 4);
    EXPECT_EQ(record.prefixSize, c.prefix.size());
    EXPECT_EQ(record.tableChannels, c.tableChannels);
    // A record header is 7 bytes (startRow, endRow and rows at two bytes each, then the channel
    // byte); the prefix follows, then the row table.
    uint32_t rowTableAt = builder.recordOffsets[1] + 7 + static_cast<uint32_t>(c.prefix.size());
    EXPECT_EQ(record.rowColumns, p.bytes.data() + rowTableAt);
    if (!c.prefix.empty()) {
      EXPECT_EQ(record.prefix, p.bytes.data() + builder.recordOffsets[1] + 7);
    }
    EXPECT_EQ(p.song.startRow[1], 3);
    EXPECT_EQ(p.song.endRow[1], 40000);
    EXPECT_EQ(p.song.startRow[2], 9);
    EXPECT_EQ(p.song.records[2].rowColumns, p.bytes.data() + builder.recordOffsets[2] + 7);
  }
}

TEST(SongFraming, HeaderConnectionsAndTempoTableAreTakenInPlace) {
  SongBuilder builder;
  builder.bpm = 130;
  builder.rowsPerBeat = 3;
  builder.rowTotal = 70000;
  // An empty spec is a one-row type-2 device.
  builder.add({});
  builder.add({});
  builder.connect(1, 2, 35);
  builder.connect(2, 0, 255);
  builder.addTempoRow(255, 4, 135);
  builder.addTempoRow(100, 255, 255);
  Parsed p;
  parse(builder, p);
  p.bytes[0] = 'X';  // the magic is skipped, never compared
  ASSERT_TRUE(parseSong(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), fakeFactory(),
                        p.song, p.error))
      << p.error.message;
  EXPECT_EQ(p.song.bpm, 130u);
  EXPECT_EQ(p.song.rowsPerBeat, 3u);
  EXPECT_EQ(p.song.rowTotal, 70000u);
  EXPECT_EQ(p.song.deviceCount, 3);
  // 130 x 3 = 390, and 2646000 / 390 = 6784.6, kept as 6784.
  EXPECT_EQ(p.song.samplesPerRow, 2646000 / 390);
  ASSERT_EQ(p.song.connectionCount, 2);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(p.song.connections),
            p.bytes.data() + builder.connectionsOffset);
  EXPECT_EQ(p.song.connections[0].level, 35);
  EXPECT_EQ(p.song.connections[1].destination, 0);
  ASSERT_EQ(p.song.tempoRowCount, 2);
  EXPECT_EQ(p.song.tempoGain[1], 100);
  EXPECT_EQ(p.song.tempoRowsPerBeat[0], 4);
  EXPECT_EQ(p.song.tempoBpm[0], 135);
  // Types begin at byte 11, after 4 magic bytes, bpm, rowsPerBeat, the 4-byte rowTotal and the
  // device count; byte 11 itself is device 0's type.
  EXPECT_EQ(p.song.types, p.bytes.data() + 11);
  EXPECT_EQ(p.song.renderOrder, p.bytes.data() + builder.orderOffset);
}

TEST(SongFraming, SamplesPerRowIsTruncated) {
  struct Case {
    uint32_t bpm, rowsPerBeat;
    int32_t expected;
  };
  // Worked cases: 130 x 4 = 520 gives 5088.4, which becomes 5088; 255 x 255 = 65025 gives 40.7,
  // which becomes 40.
  for (Case c : {Case{130, 4, 5088}, Case{135, 4, 4900}, Case{1, 1, 2646000}, Case{255, 255, 40},
                 Case{120, 7, 3150}}) {
    EXPECT_EQ(samplesPerRowFor(c.bpm, c.rowsPerBeat), c.expected) << c.bpm << " " << c.rowsPerBeat;
  }
}

// --- Rejections: every malformed song names the field and its byte offset. ---

struct RejectCase {
  const char* name;
  // Changes the builder before build, so the offsets it records reflect the change.
  void (*setup)(SongBuilder&);
  // Applied to the built bytes; may use the builder's offsets.
  void (*patch)(SongBuilder&, std::vector<uint8_t>&);
  std::string expected;  // with {at} replaced by the offset from `at`
  // Null when the message has no {at}; the offset then passed is 0 and unused.
  uint32_t (*at)(const SongBuilder&);
};

void noSetup(SongBuilder&) {}
void noPatch(SongBuilder&, std::vector<uint8_t>&) {}
// Offset of device 1's record, which starts with startRow.
uint32_t record1(const SongBuilder& b) { return b.recordOffsets[1]; }

// Replaces only the first {at}.
std::string expand(std::string text, uint32_t at) {
  size_t pos = text.find("{at}");
  if (pos != std::string::npos) text.replace(pos, 4, std::to_string(at));
  return text;
}

TEST(SongRejection, MalformedSongsNameFieldAndOffset) {
  // Base song layout: header at bytes 0-10, types at 11-13, order at 14-16, the connection count
  // at 17, connection 0 at 18-20, the tempo row count at 21-22, record 1 at 23 (7 header bytes
  // plus 2 columns) and record 2 at 32.
  const std::vector<RejectCase> cases = {
      {"empty", noSetup, [](SongBuilder&, std::vector<uint8_t>& s) { s.clear(); },
       "magic at byte 0: needs 4 bytes, only 0 left", nullptr},
      {"header cut", noSetup, [](SongBuilder&, std::vector<uint8_t>& s) { s.resize(8); },
       "rowTotal at byte 6: needs 4 bytes, only 2 left", nullptr},
      {"bpm 0", [](SongBuilder& b) { b.bpm = 0; }, noPatch, "bpm at byte 4: 0", nullptr},
      {"rows per beat 0", [](SongBuilder& b) { b.rowsPerBeat = 0; }, noPatch,
       "rowsPerBeat at byte 5: 0", nullptr},
      {"no devices", noSetup,
       [](SongBuilder&, std::vector<uint8_t>& s) {
         // A device count of 0, with the song cut right after it.
         s[10] = 0;
         s.resize(11);
       },
       "deviceCount at byte 10: 0", nullptr},
      {"device 0 not the tempo table", noSetup,
       [](SongBuilder&, std::vector<uint8_t>& s) { s[11] = 2; },
       "type of device 0 at byte 11: 2, must be 0", nullptr},
      {"second tempo table", [](SongBuilder& b) { b.devices[0].type = 0; }, noPatch,
       "device 1 type at byte 12: 0 (tempo table) is allowed for device 0 only", nullptr},
      {"order index out of range",
       [](SongBuilder& b) {
         // Entry 1 sits at byte 14 + 1 = 15.
         b.order = {1, 7, 0};
       },
       noPatch, "renderOrder[1] entry at byte 15: device 7 does not exist (3 devices)", nullptr},
      {"order not a permutation",
       [](SongBuilder& b) {
         b.order = {2, 2, 0};
       },
       noPatch, "renderOrder[1] entry at byte 15: device 2 appears twice", nullptr},
      {"order not ending in 0",
       [](SongBuilder& b) {
         // Entry 2, the last, is at byte 16.
         b.order = {0, 1, 2};
       },
       noPatch, "renderOrder[2] entry at byte 16: the last entry must be 0 (the master bus), not 2",
       nullptr},
      {"connection source missing", [](SongBuilder& b) { b.connect(9, 0); }, noPatch,
       "connection 1 source at byte 21: device 9 does not exist", nullptr},
      {"connection destination missing", [](SongBuilder& b) { b.connect(1, 3); }, noPatch,
       "connection 1 destination at byte 22: device 3 does not exist", nullptr},
      {"connection against the order",
       [](SongBuilder& b) {
         // Device 1 now renders after device 2, so its connection into 2 breaks the order.
         b.order = {2, 1, 0};
         b.connect(1, 2);
       },
       noPatch, "connection 0 source at byte 18: device 1 does not render before its destination 2",
       nullptr},
      {"connection out of the master", [](SongBuilder& b) { b.connect(0, 1); }, noPatch,
       "connection 1 source at byte 21: device 0 does not render before", nullptr},
      {"connections cut", noSetup,
       [](SongBuilder&, std::vector<uint8_t>& s) {
         // A count of 5 needs 15 bytes, but resizing to 22 leaves only bytes 18-21.
         s[17] = 5;
         s.resize(22);
       },
       "connections at byte 18: needs 15 bytes, only 4 left", nullptr},
      {"tempo bpm 0", [](SongBuilder& b) { b.addTempoRow(255, 255, 255), b.addTempoRow(9, 4, 0); },
       noPatch, "tempo table row 1 bpm at byte 28: 0", nullptr},
      {"tempo rows per beat 0", [](SongBuilder& b) { b.addTempoRow(255, 0, 120); }, noPatch,
       "tempo table row 0 rowsPerBeat at byte 24: 0", nullptr},
      {"channel count 0", [](SongBuilder& b) { b.devices[0] = device(20, 0); }, noPatch,
       "device 1 (type 20) channelCount at byte {at}: 0 is not 1-10",
       [](const SongBuilder& b) { return b.recordOffsets[1] + 6; }},
      {"channel count 11", [](SongBuilder& b) { b.devices[0] = device(7, 11); }, noPatch,
       "device 1 (type 7) channelCount at byte {at}: 11 is not 1-10",
       [](const SongBuilder& b) { return b.recordOffsets[1] + 6; }},
      {"sample slot 10",
       [](SongBuilder& b) {
         // A slot entry is its slot byte at prefix offset 1 (record + 8), then the 4-byte size at
         // record + 9.
         b.devices[0] = device(18, 1, sampleBlock({{10, 2}}));
       },
       noPatch, "device 1 (type 18) sample slot at byte {at}: 10 is not 0-9",
       [](const SongBuilder& b) { return b.recordOffsets[1] + 8; }},
      {"sample slot twice",
       [](SongBuilder& b) {
         // Each slot entry is 1 + 4 + 4 + 20 + size = 31 bytes for size 2, so the second slot byte
         // is at record + 8 + 31.
         b.devices[0] = device(18, 1, sampleBlock({{3, 2}, {3, 1}}));
       },
       noPatch, "device 1 (type 18) sample slot at byte {at}: slot 3 is used twice",
       [](const SongBuilder& b) { return b.recordOffsets[1] + 8 + 31; }},
      {"sample size 0",
       [](SongBuilder& b) {
         b.devices[0] = device(18, 1, sampleBlock({{1, 0}}));
       },
       noPatch, "device 1 (type 18) sample size at byte {at}: 0",
       [](const SongBuilder& b) { return b.recordOffsets[1] + 9; }},
      {"raw sample longer than the song",
       [](SongBuilder& b) {
         std::vector<uint8_t> prefix = rawSamplerPrefix(0);
         // The raw prefix holds 20 bytes, the mode bytes at 20-21, the length at 22-25 and the
         // data from 26, so 255 samples need 510 bytes.
         prefix[22] = 0xFF;  // length 255 samples, no data behind it
         b.devices[1] = device(21, 1, prefix);
       },
       noPatch, "device 2 (type 21) sample data at byte {at}: needs 510 bytes",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7 + 26; }},
      {"huge raw sample",
       [](SongBuilder& b) {
         std::vector<uint8_t> prefix = rawSamplerPrefix(0);
         // Setting the top length byte makes the length at least 255 x 2^24, so twice it exceeds
         // 32 bits.
         prefix[25] = 0xFF;  // 2 x L does not fit in 32 bits
         b.devices[1] = device(21, 1, prefix);
       },
       noPatch, "device 2 (type 21) sample data at byte {at}: needs more than 4294967295 bytes",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7 + 26; }},
      {"compressed sample cut",
       [](SongBuilder& b) { b.devices[1] = device(21, 1, compressedSamplerPrefix(4, 99)); },
       [](SongBuilder& b, std::vector<uint8_t>& s) { s.resize(b.recordOffsets[2] + 7 + 32); },
       "device 2 (type 21) compressed sample at byte {at}: needs 4 bytes, only 2 left",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7 + 30; }},
      {"bank header cut", [](SongBuilder& b) { b.devices[1] = device(23); },
       [](SongBuilder& b, std::vector<uint8_t>& s) { s.resize(b.recordOffsets[2] + 7 + 10); },
       "device 2 (type 23) bank header at byte {at}: needs 14 bytes, only 10 left",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7; }},
      {"row table cut", [](SongBuilder& b) { b.devices[1].rows = 3; },
       [](SongBuilder&, std::vector<uint8_t>& s) { s.pop_back(); },
       "device 2 (type 2) row table at byte {at}: needs 6 bytes, only 5 left",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7; }},
      {"record header cut", noSetup,
       [](SongBuilder& b, std::vector<uint8_t>& s) { s.resize(b.recordOffsets[1] + 3); },
       "device 1 (type 2) endRow at byte {at}: needs 2 bytes, only 1 left",
       [](const SongBuilder& b) { return record1(b) + 2; }},
      {"bytes past the end",
       [](SongBuilder& b) {
         // Record 2 ends at its 7 header bytes plus its 2 column bytes, so the extra bytes start
         // there.
         b.trailing = {1, 2, 3};
       },
       noPatch, "end of song at byte {at}: 3 bytes follow the last device record",
       [](const SongBuilder& b) { return b.recordOffsets[2] + 7 + 2; }},
  };
  // Each case starts from two type-2 devices and a 1-to-2 connection at level 10, then applies its
  // setup and patch.
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    SongBuilder builder;
    builder.add({});
    builder.add({});
    builder.connect(1, 2, 10);
    c.setup(builder);
    std::vector<uint8_t> bytes = builder.build();
    c.patch(builder, bytes);
    // An exact-size copy, so a read past the end would leave the buffer.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    Song song;
    SongError error;
    EXPECT_FALSE(
        parseSong(exact.data(), static_cast<uint32_t>(exact.size()), fakeFactory(), song, error));
    // c.at is read only after build, so the offsets match the patched layout.
    std::string expected = expand(c.expected, c.at ? c.at(builder) : 0);
    EXPECT_NE(std::string(error.message).find(expected), std::string::npos)
        << "message: " << error.message << "\nexpected: " << expected;
    // A failed parse must leave no devices behind.
    EXPECT_EQ(song.devices, nullptr);
  }
}

// Every strict prefix of a song that uses each prefixed type must fail with an "only ... left"
// message, so each field's length is checked before it is read.
TEST(SongRejection, EveryTruncationOfAValidSongIsRejected) {
  SongBuilder builder;
  builder.addTempoRow(200, 4, 120);
  builder.add(device(20, 2, {}, 3, 7));
  builder.add(device(21, 1, rawSamplerPrefix(3), 2));
  builder.add(device(18, 1, sampleBlock({{2, 3}}), 2));
  builder.add(device(23, 1, bankHeader()));
  builder.add(device(22));
  builder.connect(1, 5, 255);
  builder.connect(5, 0, 255);
  std::vector<uint8_t> full = builder.build();
  {
    Song song;
    SongError error;
    ASSERT_TRUE(
        parseSong(full.data(), static_cast<uint32_t>(full.size()), fakeFactory(), song, error))
        << error.message;
    releaseSong(song);
  }
  // Starts at size 0 and stops one byte short of the full song.
  for (size_t size = 0; size < full.size(); ++size) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    Song song;
    SongError error;
    ASSERT_FALSE(parseSong(cut.data(), static_cast<uint32_t>(size), fakeFactory(), song, error))
        << size;
    ASSERT_NE(std::string(error.message).find("only"), std::string::npos)
        << size << ": " << error.message;
  }
}

// loadSong also builds devices through the factory, passing each its record and row table.
TEST(SongLoading, FactoryMakesOneDevicePerRecordFromItsBytes) {
  SongBuilder builder;
  builder.add(device(20, 2, {}, 2, 9));
  builder.add(device(24, 200, {}, 1, 4));
  std::vector<uint8_t> bytes = builder.build();
  Song song;
  SongError error;
  ASSERT_TRUE(
      loadSong(bytes.data(), static_cast<uint32_t>(bytes.size()), fakeFactory(), song, error))
      << error.message;
  // The master bus, device 0, gets no device object.
  EXPECT_EQ(song.devices[0], nullptr);
  ASSERT_NE(song.devices[1], nullptr);
  EXPECT_EQ(fake(song, 1)->type, 20);
  EXPECT_EQ(fake(song, 1)->record.channelCount, 2);
  EXPECT_EQ(fake(song, 1)->table().stride(), 29 + 10);
  EXPECT_EQ(fake(song, 2)->type, 24);
  // Type 24 does not use channels, so the channel byte of 200 is ignored and the count is 1.
  EXPECT_EQ(fake(song, 2)->record.channelCount, 1);  // ignored channel byte
  EXPECT_EQ(fake(song, 2)->table().stride(), 8);
  releaseSong(song);
}

// The types a song may hold are the ones the factory knows: a byte between two known types, one
// past the last, and a known type missing from the factory given are refused by their number.
TEST(SongRejection, TypeTheFactoryDoesNotKnowIsNamed) {
  // Finds the lowest byte from 1 that the factory refuses, and then the highest byte it accepts.
  int gap = 1;
  while (fakeFactory().knows(static_cast<uint8_t>(gap))) ++gap;
  int last = 255;
  while (!fakeFactory().knows(static_cast<uint8_t>(last))) --last;
  ASSERT_LT(gap, last) << "the fake factory must have a gap between known types";
  // Holds only type 2, so type 22, known in the standard set, is refused here.
  DeviceFactory withoutReverb;
  withoutReverb.add(*fakeFactory().type(2));
  struct Case {
    int device;  // 1 or 2
    int type;
    const DeviceFactory* factory;
  };
  for (const Case& c : {Case{2, gap, &fakeFactory()}, Case{1, last + 1, &fakeFactory()},
                        Case{1, 22, &withoutReverb}}) {
    SCOPED_TRACE(c.type);
    SongBuilder builder;
    builder.add(device(2));
    builder.add(device(2));
    builder.connect(1, 2, 10);
    builder.devices[c.device - 1].type = static_cast<uint8_t>(c.type);
    std::vector<uint8_t> bytes = builder.build();
    Song song;
    SongError error;
    EXPECT_FALSE(
        loadSong(bytes.data(), static_cast<uint32_t>(bytes.size()), *c.factory, song, error));
    // Device d's type byte sits at 11 + d, since device 0's type is at byte 11.
    const std::string expected = "device " + std::to_string(c.device) + " type at byte " +
                                 std::to_string(11 + c.device) + ": unknown device type " +
                                 std::to_string(c.type);
    EXPECT_EQ(std::string(error.message), expected);
    EXPECT_EQ(song.devices, nullptr);
  }
}

}  // namespace
}  // namespace ruvo::test
