// The song held in the executables: its framing as the engine's loader reads it, the roles its
// devices play, and that it is the song the source compiles to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/song.h"
#include "music/song_compiler.h"
#include "song/song_data.h"

namespace ruvo {
namespace {

// SetUp parses the embedded bytes with the standard device factory before each test, and TearDown
// releases them, so every test works on a freshly parsed song.
class EmbeddedSong : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running; error.message is printed with it.
    ASSERT_TRUE(parseSong(kSongBytes, kSongSize, standardDeviceFactory(), song, error))
        << error.message;
  }
  void TearDown() override { releaseSong(song); }

  // Row r of column c of device d's row table.
  int cell(int d, int c, int r) const {
    // The row table is stored column by column: column c takes rowCount consecutive entries. For
    // example, with rowCount 264, column 1, row 48 sits at index 312.
    const DeviceRecord& record = song.records[d];
    return record.rowColumns[c * record.rowCount + r];
  }
  std::vector<int> column(int d, int c) const {
    std::vector<int> values;
    // All rows of the column in row order, including the keep markers.
    for (int r = 0; r < song.records[d].rowCount; ++r) values.push_back(cell(d, c, r));
    return values;
  }
  // Rows of a column that set a value (not the keep marker).
  std::map<int, int> changes(int d, int c) const {
    std::map<int, int> set;
    for (int r = 0; r < song.records[d].rowCount; ++r) {
      // Rows holding KEEP_VALUE are left out. The map is keyed by row, so iteration runs in
      // ascending row order and rbegin is the last change.
      if (cell(d, c, r) != KEEP_VALUE) set[r] = cell(d, c, r);
    }
    return set;
  }
  std::vector<const Connection*> from(int d) const {
    std::vector<const Connection*> out;
    // A linear scan that returns pointers into song.connections; they stay valid until TearDown
    // releases the song.
    for (int k = 0; k < song.connectionCount; ++k) {
      if (song.connections[k].source == d) out.push_back(&song.connections[k]);
    }
    return out;
  }

  Song song;
  SongError error;
};

TEST_F(EmbeddedSong, HeaderAndSize) {
  EXPECT_EQ(kSongSize, 75713u);
  EXPECT_EQ(song.byteSize, 75713u);
  EXPECT_EQ(song.bpm, 135u);
  EXPECT_EQ(song.rowsPerBeat, 4u);
  // 135 beats times 4 rows over 60 seconds is 9 rows a second, so 4900 samples a row gives 44100
  // samples a second.
  EXPECT_EQ(song.samplesPerRow, 4900);
  // 264 matches the row count that the time-varying devices report below.
  EXPECT_EQ(song.rowTotal, 264u);
  EXPECT_EQ(song.deviceCount, 31);
  EXPECT_EQ(song.connectionCount, 30);
  ASSERT_EQ(song.tempoRowCount, 1);
  EXPECT_EQ(song.tempoGain[0], 255);
  EXPECT_EQ(song.tempoRowsPerBeat[0], 4);
  EXPECT_EQ(song.tempoBpm[0], 135);
  // The length word that follows the bytes.
  const unsigned char* word = kSongBytes + kSongSize;
  // Assembled little-endian, with the low byte first.
  EXPECT_EQ(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24, 75713);
}

struct DeviceShape {
  int type, startRow, endRow, rows, channels;
};

TEST_F(EmbeddedSong, DevicesHaveTheirTypesRowsAndChannels) {
  const DeviceShape synth240 = {20, 0, 240, 264, 1};
  // Devices with a single row keep one setting for the whole song.
  const DeviceShape fixedFilter = {4, 0, 65535, 1, 1};
  const DeviceShape fixedEcho = {5, 0, 65535, 1, 1};
  const DeviceShape chorus = {24, 0, 65535, 1, 1};
  const DeviceShape compressor = {6, 0, 65535, 1, 1};
  const DeviceShape clipper = {2, 0, 65535, 1, 1};
  const std::map<int, DeviceShape> expected = {{1, synth240},
                                               {4, synth240},
                                               {7, {20, 48, 216, 264, 1}},
                                               {11, {20, 108, 216, 264, 1}},
                                               {20, {20, 180, 252, 264, 1}},
                                               {26, {20, 144, 216, 264, 1}},
                                               {30, {20, 84, 216, 264, 1}},
                                               {2, {1, 0, 216, 264, 1}},
                                               {17, {1, 216, 252, 264, 1}},
                                               {3, {19, 0, 216, 264, 1}},
                                               {5, {4, 0, 216, 264, 1}},
                                               {8, fixedFilter},
                                               {24, fixedFilter},
                                               {6, {22, 0, 216, 264, 1}},
                                               {18, {22, 216, 216, 264, 1}},
                                               {29, {22, 0, 65535, 1, 1}},
                                               {9, clipper},
                                               {25, clipper},
                                               {10, fixedEcho},
                                               {13, fixedEcho},
                                               {23, fixedEcho},
                                               {27, fixedEcho},
                                               {14, {5, 0, 216, 264, 1}},
                                               {21, {5, 0, 252, 264, 1}},
                                               {12, {9, 0, 65535, 1, 1}},
                                               {15, chorus},
                                               {22, chorus},
                                               {28, chorus},
                                               {16, compressor},
                                               {19, compressor}};
  // Together the entries cover devices 1 to 30; device 0 is checked separately and must have type
  // 0.
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(song.types[0], 0);
  for (const auto& [index, shape] : expected) {
    SCOPED_TRACE("device " + std::to_string(index));
    EXPECT_EQ(song.types[index], shape.type);
    EXPECT_EQ(song.startRow[index], shape.startRow);
    EXPECT_EQ(song.endRow[index], shape.endRow);
    EXPECT_EQ(song.records[index].rowCount, shape.rows);
    EXPECT_EQ(song.records[index].channelCount, shape.channels);
  }
}

TEST_F(EmbeddedSong, ConnectionLevelsAndRenderOrder) {
  std::vector<int> levels;
  std::vector<int> position(song.deviceCount);
  // This inverts renderOrder: position[d] is the step at which device d renders. It relies on
  // renderOrder being a permutation of the device indices.
  for (int k = 0; k < song.deviceCount; ++k) position[song.renderOrder[k]] = k;
  for (int k = 0; k < song.connectionCount; ++k) {
    const Connection& connection = song.connections[k];
    levels.push_back(connection.level);
    // Every source must render before the device it feeds.
    EXPECT_LT(position[connection.source], position[connection.destination]) << "connection " << k;
  }
  std::sort(levels.begin(), levels.end());
  std::vector<int> expected = {21, 35, 37, 47, 58, 155};
  // Six distinct levels plus 24 at 255 make up all 30 connections.
  expected.insert(expected.end(), 24, 255);
  EXPECT_EQ(levels, expected);
  // Device 0, which others feed, renders last.
  EXPECT_EQ(song.renderOrder[song.deviceCount - 1], 0);
  // Every device other than 0 must feed something.
  for (int d = 1; d < song.deviceCount; ++d) {
    EXPECT_FALSE(from(d).empty()) << "device " << d << " feeds nothing";
  }
}

TEST_F(EmbeddedSong, HighPassCutoffRisesStepByStepFrom1To32) {
  EXPECT_EQ(cell(5, 0, 0), 2);  // high-pass output
  std::map<int, int> cutoff = changes(5, 1);
  int previous = 0;
  // Starting from 0, every change after row 0 must be exactly one above the previous one, so the
  // first is 1. Thirty-two steps fall between rows 48 and 143.
  for (const auto& [row, value] : cutoff) {
    if (row == 0) continue;
    EXPECT_GE(row, 48);
    EXPECT_LE(row, 143);
    EXPECT_EQ(value, previous + 1) << "row " << row;
    previous = value;
  }
  EXPECT_EQ(cutoff.at(48), 1);
  EXPECT_EQ(cutoff.at(143), 32);
  EXPECT_EQ(cutoff.at(0), 1);
}

TEST_F(EmbeddedSong, ConstantFiltersAreLowPassAndHighPass) {
  // Column 0 selects the filter output; by the high-pass test above, 2 means high-pass.
  EXPECT_EQ(cell(8, 0, 0), 1);
  EXPECT_EQ(cell(24, 0, 0), 2);
}

TEST_F(EmbeddedSong, DrumsFeedTheCrushingGlitch) {
  ASSERT_EQ(from(2).size(), 1u);
  EXPECT_EQ(from(2)[0]->destination, 3);
  EXPECT_EQ(cell(3, 0, 0), 3);   // crusher mode
  EXPECT_EQ(cell(3, 4, 0), 10);  // steps of 2^10 / 65536 = 1/64
  EXPECT_EQ(cell(3, 5, 0), 9);   // hold 9 frames
  // Every change of the crusher mode column sets either 3 or 0.
  for (const auto& [row, mode] : changes(3, 0)) {
    EXPECT_TRUE(mode == 3 || mode == 0) << "row " << row << " starts mode " << mode;
  }
}

TEST_F(EmbeddedSong, FadingEchoesAutomateTheirDryLevels) {
  for (int echo : {14, 21}) {
    SCOPED_TRACE("echo " + std::to_string(echo));
    EXPECT_GT(changes(echo, 0).size(), 2u);
    // Both columns change on the same rows, to the same values.
    EXPECT_EQ(changes(echo, 0), changes(echo, 1));
    EXPECT_EQ(changes(echo, 0).rbegin()->second, 0);  // faded out
  }
  // The last changes fall one row before these echoes' end rows, 216 and 252, from the shape
  // table.
  EXPECT_EQ(changes(14, 0).rbegin()->first, 215);
  EXPECT_EQ(changes(21, 0).rbegin()->first, 251);
}

TEST_F(EmbeddedSong, ReverbsSixAndEighteenAutomateDryAndWet) {
  for (int reverb : {6, 18}) {
    SCOPED_TRACE("reverb " + std::to_string(reverb));
    EXPECT_GT(changes(reverb, 0).size(), 2u);
    EXPECT_GT(changes(reverb, 1).size(), 2u);
  }
}

TEST_F(EmbeddedSong, ChorusesUseFiveTaps) {
  // Column 7 at row 0, for each of the three choruses.
  for (int chorus : {15, 22, 28}) EXPECT_EQ(cell(chorus, 7, 0), 5) << "chorus " << chorus;
}

TEST_F(EmbeddedSong, OneCompressorFeedsTheMasterAndTheOtherTheEchoThatDoes) {
  ASSERT_EQ(from(19).size(), 1u);
  ASSERT_EQ(from(16).size(), 1u);
  EXPECT_EQ(from(19)[0]->destination, 0);
  // The device between compressor 16 and device 0 must be of type 5, the echo type of the shape
  // table.
  int echo = from(16)[0]->destination;
  EXPECT_EQ(song.types[echo], 5);
  ASSERT_EQ(from(echo).size(), 1u);
  EXPECT_EQ(from(echo)[0]->destination, 0);
}

TEST_F(EmbeddedSong, SynthsUseOneTwoFiveAndSixUnisonCopies) {
  std::vector<int> copies;
  for (int d = 1; d < song.deviceCount; ++d) {
    if (song.types[d] != 20) continue;
    // The unison count is column 0 at row 0; every later change must repeat it.
    int unison = cell(d, 0, 0);
    copies.push_back(unison);
    for (const auto& [row, value] : changes(d, 0)) EXPECT_EQ(value, unison) << "device " << d;
  }
  std::sort(copies.begin(), copies.end());
  // Sort and unique leave the distinct counts across all synths.
  copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
  EXPECT_EQ(copies, (std::vector<int>{1, 2, 5, 6}));
}

TEST_F(EmbeddedSong, IsWhatTheSourceCompilesTo) {
  // RUVO_SOURCE_DIR gives the source tree; the whole file is read into one string.
  std::ifstream in(RUVO_SOURCE_DIR "/song/ruvo.song");
  ASSERT_TRUE(in.good());
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> bytes;
  SongCompileError compileError;
  ASSERT_TRUE(compileSongSource(source, standardDeviceFactory(), bytes, compileError))
      << compileError.message;
  // Both the bytes and the size must match the embedded song.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kSongBytes) && bytes.size() == kSongSize);
}

// The Windows cross-build embeds song/ruvo.bin; it must be the song this build compiled.
TEST_F(EmbeddedSong, CommittedBytesForTheWindowsBuildAreUpToDate) {
  // Opened in binary mode so the bytes are read unaltered.
  std::ifstream in(RUVO_SOURCE_DIR "/song/ruvo.bin", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // The size is checked first, so std::equal reads only within kSongBytes.
  EXPECT_TRUE(committed.size() == kSongSize &&
              std::equal(committed.begin(), committed.end(), kSongBytes))
      << "song/ruvo.bin is stale: build the target update-song-bytes";
}

}  // namespace
}  // namespace ruvo
