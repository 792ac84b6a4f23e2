// Small songs built byte by byte and rendered through the engine, one per group of device types:
// they check that each type is registered, framed and routed as the song format says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "music/song_builder.h"
#include "runtime/random.h"

namespace ruvo {
namespace {

using test::DeviceSpec;
using test::SongBuilder;

constexpr int32_t kRowFrames = 4900;  // 135 BPM, 4 rows per beat

// A device record whose row table holds `rows` (row-major here, column-major in the song).
DeviceSpec record(uint8_t type, const std::vector<std::vector<uint8_t>>& rows,
                  uint16_t startRow = 0, uint16_t endRow = 65535) {
  DeviceSpec field;
  field.type = type;
  field.startRow = startRow;
  field.endRow = endRow;
  field.rows = static_cast<uint16_t>(rows.size());
  const size_t width = rows[0].size();
  for (size_t j = 0; j < width; ++j) {
    for (const auto& row : rows) field.columns.push_back(row[j]);
  }
  return field;
}

// A one-channel synth: a saw at level 254 with a plain envelope, playing note 0x41 at row 0 and
// 0x48 at row 3.
DeviceSpec synth(uint16_t startRow) {
  std::vector<uint8_t> first = {1, 2,   254, 128, 0, 0, 128, 0,   0,  128, 0, 0,   254, 7, 0,
                                0, 254, 250, 10,  0, 0, 254, 250, 10, 128, 0, 128, 0,   0, 0x41};
  std::vector<uint8_t> keep(30, 255);
  keep[29] = 0;
  std::vector<uint8_t> second = keep;
  second[29] = 0x48;
  return record(20, {first, keep, keep, second, keep, keep}, startRow);
}

std::vector<int16_t> render(SongBuilder& builder, int32_t frames) {
  const std::vector<uint8_t> bytes = builder.build();
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  SongError error;
  setRandomSeed(1);
  EXPECT_TRUE(renderSongOffline(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                standardDeviceFactory(), out.data(), frames, nullptr, 0, error))
      << error.message;
  return out;
}

bool silent(const std::vector<int16_t>& pcm, int32_t fromFrame, int32_t toFrame) {
  for (int32_t i = 2 * fromFrame; i < 2 * toFrame; ++i) {
    if (pcm[i] != 0) return false;
  }
  return true;
}

TEST(RoutedSongs, SynthWaitsForItsStartRowAndEchoDelaysIt) {
  SongBuilder dry;
  dry.add(synth(2));
  dry.connect(1, 0);
  const std::vector<int16_t> direct = render(dry, 6 * kRowFrames);

  SongBuilder delayed;
  delayed.add(synth(2));
  delayed.add(record(5, {{0, 0, 254, 254, 1, 1, 0, 0, 0, 0}}));  // wet only, 340 frames
  delayed.connect(1, 2);
  delayed.connect(2, 0);
  const std::vector<int16_t> echoed = render(delayed, 6 * kRowFrames);

  EXPECT_TRUE(silent(direct, 0, kRowFrames));  // row 1: before the start row
  EXPECT_FALSE(silent(direct, kRowFrames, 2 * kRowFrames));
  for (int32_t i = 2 * (kRowFrames + 340); i < 2 * 6 * kRowFrames; ++i) {
    ASSERT_NEAR(echoed[i], direct[i - 2 * 340] * 254.0 / 255.0, 2.0) << i / 2;
  }
}

TEST(RoutedSongs, NeutralEffectChainKeepsTheSignal) {
  // Filter bypass, equalizer at 128, clipper and wavefolder with ceilings above the signal,
  // compressor at ratio 1, glitch off, chorus with one dry tap, reverb dry only: what is left is
  // the product of their fixed gains.
  SongBuilder chain;
  chain.add(synth(0));
  chain.add(record(4, {{0, 40, 100}}));
  chain.add(record(9, {{128, 128, 128, 100, 50, 30, 60, 120, 10}}));
  chain.add(record(2, {{0, 254}}));
  chain.add(record(15, {{0, 254, 128}}));
  chain.add(record(6, {{254, 1, 13}}));
  chain.add(record(19, {{0, 1, 1, 0, 0, 0, 0, 0}}));
  chain.add(record(24, {{254, 0, 100, 50, 0, 100, 64, 1}}));
  chain.add(record(22, {{254, 0, 200, 60, 128}}));
  for (uint8_t d = 1; d < 9; ++d) chain.connect(d, d + 1);
  chain.connect(9, 0);
  const std::vector<int16_t> processed = render(chain, 3 * kRowFrames);

  SongBuilder plain;
  plain.add(synth(0));
  plain.connect(1, 0);
  const std::vector<int16_t> direct = render(plain, 3 * kRowFrames);

  const double gain = (254.0 / 255.0) * (254.0 / 255.0) * static_cast<float>(13 / 255.0 * 20.0);
  EXPECT_FALSE(silent(direct, 0, kRowFrames));
  for (size_t i = 0; i < direct.size(); ++i) {
    ASSERT_NEAR(processed[i], direct[i] * gain, 2.0) << i / 2;
  }
}

TEST(RoutedSongs, DrumsThroughTheCrusherHoldNineFrames) {
  // Bass drum and hi-hat hits at rows 0 and 2, crushed with the song's setting.
  std::vector<uint8_t> hit = {43,  4,  10, 224, 20,  100, 30, 100, 5,
                              128, 10, 64, 20,  200, 254, 0,  200};
  std::vector<uint8_t> keep(17, 255);
  SongBuilder song;
  song.add(record(1, {hit, keep, hit, keep}, 0, 4));
  song.add(record(19, {{3, 1, 1, 0, 10, 9, 0, 0}}));
  song.connect(1, 2);
  song.connect(2, 0);
  const std::vector<int16_t> out = render(song, 2 * kRowFrames);
  EXPECT_FALSE(silent(out, 0, kRowFrames));
  for (int32_t k = 0; k < 2 * kRowFrames; ++k) {
    ASSERT_EQ(out[2 * k], out[2 * (k - k % 9)]) << k;
    ASSERT_EQ(out[2 * k + 1], out[2 * k]) << k;  // mono source
  }
}

TEST(RoutedSongs, ReverbTailOutlivesTheDrums) {
  std::vector<uint8_t> hit = {43,  4,  10, 224, 20,  100, 30, 100, 5,
                              128, 10, 64, 20,  200, 254, 0,  200};
  std::vector<uint8_t> keep(17, 255);
  SongBuilder song;
  song.add(record(1, {hit, keep}, 0, 1));  // plays in the first row only
  song.add(record(22, {{0, 200, 230, 40, 128}}));
  song.connect(1, 2);
  song.connect(2, 0);
  const std::vector<int16_t> out = render(song, 4 * kRowFrames);
  EXPECT_FALSE(silent(out, 2 * kRowFrames, 3 * kRowFrames));
}

}  // namespace
}  // namespace ruvo
