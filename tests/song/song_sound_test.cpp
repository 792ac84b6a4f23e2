// How the song held in the executables sounds, measured on the engine's own offline render: the
// level and headroom, the shape of its sections, repeatability, and that every instrument is
// heard in its rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "runtime/random.h"
#include "song/song_data.h"

namespace ruvo {
namespace {

constexpr int kFramesPerRow = 4900;
constexpr int kRows = 264;

std::vector<int16_t> renderSong(std::vector<int32_t> muted = {}, int rows = kRows) {
  // Holds rows * kFramesPerRow stereo frames, two samples each; a smaller row count renders only
  // the song's start.
  std::vector<int16_t> samples(static_cast<size_t>(rows) * kFramesPerRow * 2);
  setRandomSeed(1);  // the state the tables and voices draw from, as in a fresh process
  SongError error;
  bool ok = renderSongOffline(kSongBytes, kSongSize, standardDeviceFactory(), samples.data(),
                              static_cast<uint32_t>(rows) * kFramesPerRow, muted.data(),
                              static_cast<int32_t>(muted.size()), error);
  EXPECT_TRUE(ok) << error.message;
  return samples;
}

// Relative to 32768, full scale. The 1e-12 keeps silence finite, at about -240 dB.
double decibels(double value) { return 20.0 * std::log10(value / 32768.0 + 1e-12); }

// RMS in dBFS of rows [first, last) of a render, or of the difference between two renders.
double rmsDecibels(const std::vector<int16_t>& a, int first, int last,
                   const std::vector<int16_t>* minus = nullptr) {
  double sum = 0.0;
  // Rows become sample indices at 2 samples a frame and kFramesPerRow frames a row. minus must
  // cover every row up to last.
  size_t begin = static_cast<size_t>(first) * kFramesPerRow * 2;
  size_t end = static_cast<size_t>(last) * kFramesPerRow * 2;
  for (size_t i = begin; i < end; ++i) {
    double value = a[i] - (minus ? (*minus)[i] : 0);
    sum += value * value;
  }
  return decibels(std::sqrt(sum / static_cast<double>(end - begin)));
}

class SongSound : public ::testing::Test {
 protected:
  // Rendered once for the suite and shared by its tests, then deleted when they finish.
  static void SetUpTestSuite() { full = new std::vector<int16_t>(renderSong()); }
  static void TearDownTestSuite() { delete full; }
  static std::vector<int16_t>* full;
};
std::vector<int16_t>* SongSound::full = nullptr;

TEST_F(SongSound, PeaksWithHeadroomAndNeverClips) {
  int peak = 0;
  for (int16_t sample : *full) {
    // Either extreme counts as a clipped sample.
    ASSERT_TRUE(sample != 32767 && sample != -32768) << "a clipped sample";
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  EXPECT_GE(decibels(peak), -3.0);
  EXPECT_LE(decibels(peak), -0.3);
}

TEST_F(SongSound, RendersTheSameTwice) { EXPECT_TRUE(renderSong() == *full); }

TEST_F(SongSound, SectionsFollowThePicture) {
  double intro = rmsDecibels(*full, 0, 45);
  double objects = rmsDecibels(*full, 108, 180);
  double title = rmsDecibels(*full, 216, 240);
  double tail = rmsDecibels(*full, 255, 264);
  EXPECT_LT(intro, objects - 3.0) << "the retro intro is quiet";
  EXPECT_GT(intro, -30.0) << "but not silent";
  EXPECT_GT(title, objects - 3.0) << "the title section carries on at full strength";
  EXPECT_LT(tail, title - 15.0) << "the song fades out";
}

TEST_F(SongSound, HasNoSilentGapWhileThePictureRuns) {
  constexpr int kWindowRows = 4;  // about half a second
  // Windows of 4 rows run from 0 up to 252, which is a multiple of 4; the rows after 252 are left
  // out.
  for (int row = 0; row + kWindowRows <= 252; row += kWindowRows) {
    EXPECT_GT(rmsDecibels(*full, row, row + kWindowRows), -35.0) << "rows from " << row;
  }
}

TEST_F(SongSound, HasNoOffset) {
  double sum = 0.0;
  for (int16_t sample : *full) sum += sample;
  // The mean sample must stay under 0.2% of full scale.
  EXPECT_LT(std::abs(sum / full->size()) / 32768.0, 0.002);
}

struct Instrument {
  int device;
  int firstRow;
  int lastRow;
};

TEST_F(SongSound, EveryInstrumentIsHeardInItsRows) {
  const Instrument instruments[] = {{1, 0, 240},    {2, 0, 216},    {4, 0, 240},
                                    {7, 48, 216},   {11, 108, 216}, {17, 216, 252},
                                    {20, 180, 252}, {26, 144, 216}, {30, 84, 216}};
  for (const Instrument& instrument : instruments) {
    // The muted render stops at the device's last row. Over the device's rows, its difference from
    // the full render must be above -32 dBFS.
    std::vector<int16_t> muted = renderSong({instrument.device}, instrument.lastRow);
    double heard = rmsDecibels(*full, instrument.firstRow, instrument.lastRow, &muted);
    EXPECT_GT(heard, -32.0) << "device " << instrument.device;
  }
}

}  // namespace
}  // namespace ruvo
