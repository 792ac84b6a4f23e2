// Small songs built byte by byte and rendered through the engine, one per group of device types:
// they check that each type is registered, framed and routed as the song format says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// The device types the song held in the program does not use, each in a small routed song.

DeviceSpec withChannels(DeviceSpec field, uint8_t channels, std::vector<uint8_t> prefix = {}) {
  field.channelByte = channels;
  field.prefix = std::move(prefix);
  return field;
}

void put32(std::vector<uint8_t>& out, uint32_t v) { SongBuilder::put32(out, v); }

double rms(const std::vector<int16_t>& pcm, int32_t fromFrame, int32_t toFrame) {
  double sum = 0.0;
  for (int32_t i = 2 * fromFrame; i < 2 * toFrame; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / (2.0 * (toFrame - fromFrame)));
}

std::vector<uint8_t> keepRow(size_t fixed, std::vector<uint8_t> notes) {
  std::vector<uint8_t> row(fixed, 255);
  row.insert(row.end(), notes.begin(), notes.end());
  return row;
}

TEST(RoutedSongs, MonoSynthWaitsForItsStartRowAndRingsThroughTheCombFilter) {
  const std::vector<uint8_t> first = {2, 4, 200, 120, 140, 1, 80, 60, 20, 100, 0x41};
  SongBuilder song;
  song.add(record(3, {first, keepRow(10, {0}), keepRow(10, {0x48})}, 2));
  song.add(record(25, {{40, 150, 60}}));
  song.connect(1, 2);
  song.connect(1, 0, 128);
  song.connect(2, 0, 128);
  const std::vector<int16_t> out = render(song, 4 * kRowFrames);
  EXPECT_TRUE(silent(out, 0, kRowFrames));
  EXPECT_GT(rms(out, kRowFrames + 100, 2 * kRowFrames), 300.0);
  EXPECT_GT(rms(out, 2 * kRowFrames, 4 * kRowFrames), 300.0);
}

TEST(RoutedSongs, PolySynthChordThroughTheFlanger) {
  // Three channels: a chord; the flanger adds its sweeping copy of the left side.
  const std::vector<uint8_t> chord = {128, 2, 4,  200, 150, 130, 1,  10,   160,  20,
                                      10,  1, 90, 100, 20,  100, 80, 0x41, 0x45, 0x48};
  SongBuilder dry;
  dry.add(withChannels(record(7, {chord, keepRow(17, {0, 0, 0})}), 3));
  dry.connect(1, 0);
  const std::vector<int16_t> direct = render(dry, 3 * kRowFrames);
  SongBuilder wet;
  wet.add(withChannels(record(7, {chord, keepRow(17, {0, 0, 0})}), 3));
  wet.add(record(8, {{30, 60, 1}}));
  wet.connect(1, 2);
  wet.connect(2, 0, 128);
  const std::vector<int16_t> flanged = render(wet, 3 * kRowFrames);
  EXPECT_GT(rms(direct, 0, 3 * kRowFrames), 1000.0);
  EXPECT_GT(rms(flanged, 0, 3 * kRowFrames), 500.0);
  EXPECT_NE(direct, flanged);
}

TEST(RoutedSongs, SawSynthTailRingsOnInTheCombReverb) {
  // The saw synth plays row 1 only; the always-rendered comb reverb keeps sounding after it.
  const std::vector<uint8_t> note = {128, 130, 0, 0, 200, 0, 2, 1, 100, 60, 10, 50, 50, 0x51};
  SongBuilder song;
  song.add(withChannels(record(17, {note}, 0, 1), 1));
  song.add(record(16, {{0, 200, 230, 100, 0}}));
  song.connect(1, 2);
  song.connect(2, 0);
  const std::vector<int16_t> out = render(song, 4 * kRowFrames);
  EXPECT_GT(rms(out, 0, kRowFrames), 300.0);
  EXPECT_GT(rms(out, 2 * kRowFrames, 3 * kRowFrames), 30.0);
}

// Granular rows: a grain every 35 frames from the middle of the sample, short grain envelope.
std::vector<uint8_t> grainRow(bool bank, std::vector<uint8_t> notes) {
  std::vector<uint8_t> row = {1, 128, 2, 254, 30, 150};
  if (bank) row.push_back(40);
  row.insert(row.end(), {30, 30, 200, 30, 30, 0, 0, 254, 100, 20});
  row.insert(row.end(), notes.begin(), notes.end());
  return row;
}

std::vector<int16_t> sineSamples(uint32_t count, double step) {
  std::vector<int16_t> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(12000 * std::sin(step * i));
  return out;
}

std::vector<uint8_t> rawSampler(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> p(20, 0);
  p.push_back(1);  // wrap
  p.push_back(0);  // raw
  put32(p, static_cast<uint32_t>(samples.size()));
  for (int16_t v : samples) SongBuilder::put16(p, static_cast<uint16_t>(v));
  return p;
}

TEST(RoutedSongs, SamplerPlaysGrainsOfItsSample) {
  SongBuilder song;
  song.add(withChannels(record(21, {grainRow(false, {0x41, 0x48})}), 2,
                        rawSampler(sineSamples(20000, 0.06))));
  song.connect(1, 0);
  const std::vector<int16_t> out = render(song, 3 * kRowFrames);
  EXPECT_GT(rms(out, kRowFrames, 3 * kRowFrames), 300.0);
}

// A GSM 6.10 slot: a block of a 20-byte format (tag 0x31, mono, 22050 Hz) and `blocks` blocks.
std::vector<uint8_t> gsmSlots(uint8_t blocks) {
  std::vector<uint8_t> format = {0x31, 0, 1, 0};
  put32(format, 22050);
  put32(format, 4478);  // 22050 x 65 / 320, as a codec checks it
  format.insert(format.end(), {65, 0, 0, 0, 2, 0, 0x40, 0x01});
  std::vector<uint8_t> p = {1, 3};  // one entry, slot 3
  put32(p, 65u * blocks);
  put32(p, 320u * blocks);
  p.insert(p.end(), format.begin(), format.end());
  for (uint32_t i = 0; i < 65u * blocks; ++i) p.push_back(static_cast<uint8_t>(i * 77 + 13));
  return p;
}

TEST(RoutedSongs, GsmSamplerPlaysItsDecodedSlot) {
  SongBuilder song;
  // Note 0x41 on slot 3 at volume 128 (a 22050 Hz sample plays at half speed), then stop.
  song.add(withChannels(record(18, {{0x41, 3, 0, 255, 255}, {0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}}), 1,
                        gsmSlots(20)));
  song.connect(1, 0);
  const std::vector<int16_t> out = render(song, 3 * kRowFrames);
  EXPECT_GT(rms(out, 0, 2 * kRowFrames), 100.0);
  EXPECT_TRUE(silent(out, 2 * kRowFrames, 3 * kRowFrames));
}

TEST(RoutedSongs, BankSamplerPlaysFromTheBankFileAndIsSilentWithoutIt) {
  char pattern[] = "/tmp/ruvo-routed-bank-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  std::vector<uint8_t> header = {1, 60};  // loop mode, root key 60
  put32(header, 12);
  put32(header, 1000);
  put32(header, 9000);
  auto build = [&] {
    SongBuilder song;
    song.add(withChannels(record(23, {grainRow(true, {0x41})}), 1, header));
    song.connect(1, 0);
    return song;
  };
  SongBuilder without = build();
  EXPECT_TRUE(silent(render(without, 2 * kRowFrames), 0, 2 * kRowFrames));

  mkdir((dir + "/ruvo").c_str(), 0700);
  std::vector<uint8_t> bank(12, 0x55);
  const std::vector<int16_t> wave = sineSamples(10000, 0.03);
  put32(bank, 20000);
  for (int16_t v : wave) SongBuilder::put16(bank, static_cast<uint16_t>(v));
  const std::string file = dir + "/ruvo/gm.dls";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bank.data(), 1, bank.size(), f);
  std::fclose(f);
  SongBuilder with = build();
  const std::vector<int16_t> out = render(with, 2 * kRowFrames);
  EXPECT_GT(rms(out, 0, 2 * kRowFrames), 300.0);

  unsetenv("XDG_DATA_HOME");
  std::remove(file.c_str());
  rmdir((dir + "/ruvo").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace ruvo
