// Every standard device type, taken from the list in devices/device_list.h: its descriptor is
// consistent, and a minimal song of it compiles, loads with the framing the loader expects and
// renders. A new type is covered here without a line of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "music/song.h"
#include "music/song_builder.h"
#include "music/song_compiler.h"
#include "runtime/random.h"

namespace ruvo {
namespace {

// Scans the standard type list for `number`; the factory and name checks below compare against it
// for each of the 256 byte values.
bool inList(int number) {
  for (const DeviceType* type : standardDeviceTypes()) {
    if (type->number == number) return true;
  }
  return false;
}

// Numbers must be nonzero and unique and names unique; then, for each byte, the factory must know
// exactly the listed numbers, and a name must exist for exactly those numbers plus 0.
TEST(DeviceTypes, FactoryAndNamesCoverExactlyTheList) {
  std::set<int> numbers;
  std::set<std::string> names;
  for (const DeviceType* type : standardDeviceTypes()) {
    EXPECT_NE(type->number, 0) << type->name << ": 0 is the tempo table";
    // std::set::insert reports false in `.second` when the value is already present, so a
    // duplicate number or name fails here.
    EXPECT_TRUE(numbers.insert(type->number).second) << "number twice: " << int(type->number);
    EXPECT_TRUE(names.insert(type->name).second) << "name twice: " << type->name;
  }
  // The counter is an int because a uint8_t counter would wrap from 255 to 0 and the loop would
  // never end.
  for (int number = 0; number < 256; ++number) {
    const uint8_t byte = static_cast<uint8_t>(number);
    EXPECT_EQ(standardDeviceFactory().knows(byte), inList(number)) << number;
    EXPECT_EQ(deviceTypeName(byte) != nullptr, number == 0 || inList(number)) << number;
  }
  EXPECT_STREQ(deviceTypeName(0), "tempo table");
}

// What the compiler and the loader rely on: names the language can write, columns inside the
// row, ranges a byte can hold, required parameters with a usable minimum.
TEST(DeviceTypes, DescriptorsAreWellFormed) {
  for (const DeviceType* type : standardDeviceTypes()) {
    SCOPED_TRACE(type->name);
    const DeviceLayout& layout = type->layout;
    const std::string name = type->name;
    // "master" is the route target that minimalSource writes, and a "type" prefix is the numbered
    // spelling tested below ("type" plus the number), so a name may be neither.
    EXPECT_FALSE(name.empty() || name == "master" || name.rfind("type", 0) == 0);
    for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << name;
    EXPECT_NE(type->make, nullptr);
    EXPECT_LE(layout.fixedColumns, kMaxParams);
    // Each of these three checks is an implication written as "not A, or B".
    EXPECT_TRUE(!layout.usesChannels || layout.perChannelColumns > 0);
    EXPECT_TRUE(!layout.tenChannelRows || layout.usesChannels);
    EXPECT_TRUE(!layout.noteColumns || layout.perChannelColumns > 0);
    // Only one channel's columns are counted, so every parameter column and pair column must lie
    // within the fixed columns plus the first channel's columns.
    const int rowWidth = layout.fixedColumns + layout.perChannelColumns;
    std::set<std::string> params;
    for (int i = 0; i < type->paramCount; ++i) {
      const DeviceParam& param = type->params[i];
      SCOPED_TRACE(param.name);
      EXPECT_TRUE(params.insert(param.name).second);
      EXPECT_FALSE(param.name[0] == 'p' && param.name[1] >= '0' && param.name[1] <= '9');
      EXPECT_LT(param.column, rowWidth);
      EXPECT_LT(param.pairColumn, rowWidth);
      EXPECT_LE(param.minimum, param.maximum);
      // Semitone parameters may go negative or past 254; all others must fit a byte below 255,
      // which a row reads as "keep".
      if (param.value != ParamValue::kSemitones) {
        EXPECT_GE(param.minimum, 0);
        EXPECT_LE(param.maximum, 254);
      }
      // minimalSource writes each required parameter at its minimum, so that minimum must be at
      // least 1.
      EXPECT_TRUE(!param.required || param.minimum >= 1);
      EXPECT_EQ(param.value == ParamValue::kChoice, param.choiceCount > 0);
      for (int c = 0; c < param.choiceCount; ++c) {
        EXPECT_LE(param.choices[c].value, param.maximum) << param.choices[c].name;
      }
    }
  }
}

// The song source of one `type` device, fed by a synth when it is an effect.
std::string minimalSource(const DeviceType& type, const std::string& typeWord) {
  // Row-gated types stand alone as device 1; any other type gets a saw synth "feed" as device 1,
  // routed into the tested device as device 2.
  const DeviceLayout& layout = type.layout;
  const bool instrument = layout.gating == Gating::kRowGated;
  std::string source = "bpm 120\nrows-per-beat 4\nrows 8\n";
  if (!instrument) {
    source += "device 1 feed synth\n  set unison=1 release=1 frelease=1 wave1=saw level1=200\n";
    source += "  at 0 C4\nend\n";
  }
  const int channels = layout.usesChannels ? 2 : 1;
  source += "device " + std::to_string(instrument ? 1 : 2) + " tested " + typeWord + "\n";
  source += "  table 4\n";
  if (layout.usesChannels) source += "  channels 2\n";
  std::string cells;
  for (int i = 0; i < type.paramCount; ++i) {
    const DeviceParam& param = type.params[i];
    if (param.required)
      cells += " " + std::string(param.name) + "=" + std::to_string(param.minimum);
  }
  if (!cells.empty()) source += "  set" + cells + "\n";
  // With two channels, two notes are written in row 0, one per channel.
  if (layout.noteColumns) source += channels == 2 ? "  at 0 C4 E4\n" : "  at 0 C4\n";
  source += "end\n";
  if (!instrument) source += "route feed -> tested 255\n";
  source += "route tested -> master 255\n";
  return source;
}

// A song of one `type` device written byte by byte, for the types whose record carries samples.
std::vector<uint8_t> builtSong(const DeviceType& type) {
  // Each prefix kind gets a matching sample payload; the tested device then becomes record 1,
  // which is why `tested` below is 1 for prefixed types.
  std::vector<uint8_t> prefix;
  switch (type.layout.prefix) {
    case Prefix::kSampleBlock:
      prefix = test::sampleBlock({{0, 65}});
      break;
    case Prefix::kSampler:
      prefix = test::rawSamplerPrefix(300);
      break;
    case Prefix::kBankHeader:
      prefix = test::bankHeader();
      break;
    case Prefix::kNone:
      break;
  }
  test::SongBuilder builder;
  builder.add(test::device(type.number, 2, prefix, 4));
  builder.connect(1, 0, 255);
  return builder.build();
}

void expectRenders(const std::vector<uint8_t>& bytes) {
  // `out` holds interleaved stereo, two int16 values per frame, for 4 × 4410 frames; the seed is
  // fixed so each render starts from the same random state.
  std::vector<int16_t> out(2 * 4 * 4410);
  SongError error;
  setRandomSeed(1);
  EXPECT_TRUE(renderSongOffline(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                standardDeviceFactory(), out.data(), 4 * 4410, nullptr, 0, error))
      << error.message;
}

TEST(DeviceTypes, MinimalSongOfEveryTypeCompilesLoadsAndRenders) {
  for (const DeviceType* type : standardDeviceTypes()) {
    SCOPED_TRACE(type->name);
    const DeviceLayout& layout = type->layout;
    std::vector<uint8_t> bytes;
    SongCompileError compileError;
    const bool compiled = compileSongSource(minimalSource(*type, type->name),
                                            standardDeviceFactory(), bytes, compileError);
    // Prefixed types cannot be written in the language, so compilation must fail with a message
    // naming the type with its article ("a " plus the name).
    if (layout.prefix != Prefix::kNone) {
      // The language has no way to write samples: refused by name, built byte by byte instead.
      EXPECT_FALSE(compiled);
      EXPECT_NE(compileError.message.find(std::string("a ") + type->name), std::string::npos)
          << compileError.message;
      bytes = builtSong(*type);
    } else {
      ASSERT_TRUE(compiled) << compileError.line << ": " << compileError.message;
      // Compiling the same source with the "type" plus number spelling must give byte-identical
      // output.
      std::vector<uint8_t> byNumber;
      const std::string numbered = "type" + std::to_string(type->number);
      ASSERT_TRUE(compileSongSource(minimalSource(*type, numbered), standardDeviceFactory(),
                                    byNumber, compileError))
          << compileError.message;
      EXPECT_EQ(byNumber, bytes) << numbered << " names the same type";
    }
    Song song;
    SongError error;
    ASSERT_TRUE(parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()),
                          standardDeviceFactory(), song, error))
        << error.message;
    // When a feeding synth is present it is device 1, so the tested device's record is 2;
    // otherwise it is 1.
    const int tested = layout.gating == Gating::kRowGated || layout.prefix != Prefix::kNone ? 1 : 2;
    const DeviceRecord& record = song.records[tested];
    const int channels = layout.usesChannels ? 2 : 1;
    EXPECT_EQ(record.type, type->number);
    EXPECT_EQ(record.gating, layout.gating);
    EXPECT_EQ(record.channelCount, channels);
    EXPECT_EQ(record.rowCount, 4);
    EXPECT_EQ(record.fixedColumns, layout.fixedColumns);
    // For example, a type with channels gets 2 channels here, giving fixed columns plus twice the
    // per-channel columns.
    EXPECT_EQ(record.columnCount, layout.fixedColumns + layout.perChannelColumns * channels);
    EXPECT_EQ(record.prefix != nullptr, layout.prefix != Prefix::kNone);
    // The parsed song is released before the bytes are rendered again through the offline path.
    releaseSong(song);
    expectRenders(bytes);
  }
}

}  // namespace
}  // namespace ruvo
