// decodeGsm against streams encoded here with libgsm: a tone comes back as the tone, a stream cut
// short gives its complete frames, and the output never grows past the capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "devices/dsp.h"
#include "gsm_fixture.h"

namespace ruvo {
namespace {

using test::encodeGsm;
using test::gsmFormat;
using test::gsmTone;

// Signal-to-noise ratio in dB of `decoded` against `reference` over their first `count` samples.
double snrDecibels(const std::vector<int16_t>& reference, const int16_t* decoded, size_t count) {
  double signal = 0.0;
  double noise = 0.0;
  for (size_t i = 0; i < count; ++i) {
    signal += static_cast<double>(reference[i]) * reference[i];
    const double d = static_cast<double>(decoded[i]) - reference[i];
    noise += d * d;
  }
  return 10.0 * std::log10(signal / noise);
}

// Decodes into a buffer with a guard zone behind the capacity, which must stay untouched.
struct Decoded {
  std::vector<int16_t> samples;
  uint32_t bytes = 0;
  bool guardIntact = true;
};
Decoded decode(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data, uint32_t size,
               uint32_t capacityBytes) {
  constexpr uint32_t kGuard = 64;
  std::vector<uint8_t> buffer(capacityBytes + kGuard, 0);
  for (uint32_t i = capacityBytes; i < buffer.size(); ++i) buffer[i] = 0xEE;
  Decoded out;
  out.bytes = decodeGsm(format.data(), data.data(), size, buffer.data(), capacityBytes);
  for (uint32_t i = capacityBytes; i < buffer.size(); ++i) out.guardIntact &= buffer[i] == 0xEE;
  out.samples.resize(capacityBytes / 2);
  if (!out.samples.empty()) std::memcpy(out.samples.data(), buffer.data(), out.samples.size() * 2);
  return out;
}

TEST(DecodeGsm, ToneSurvivesTheRoundTrip) {
  const std::vector<int16_t> tone = gsmTone(3200);  // 10 blocks
  const std::vector<uint8_t> stream = encodeGsm(tone);
  ASSERT_EQ(stream.size(), 650u);
  const Decoded d = decode(gsmFormat(8000), stream, 650, 3200 * 2);
  EXPECT_EQ(d.bytes, 6400u);
  EXPECT_TRUE(d.guardIntact);
  // GSM is lossy, but a steady tone comes back close (after the first frames' settling).
  EXPECT_GT(snrDecibels(std::vector<int16_t>(tone.begin() + 640, tone.end()),
                        d.samples.data() + 640, 3200 - 640),
            10.0);
}

TEST(DecodeGsm, DecodesAtEveryStoredRate) {
  // The rate only labels the PCM: the same stream gives the same samples at 22050 Hz.
  const std::vector<uint8_t> stream = encodeGsm(gsmTone(640));
  const Decoded a = decode(gsmFormat(8000), stream, 130, 1280);
  const Decoded b = decode(gsmFormat(22050), stream, 130, 1280);
  EXPECT_EQ(a.bytes, 1280u);
  EXPECT_EQ(a.samples, b.samples);
}

TEST(DecodeGsm, TruncatedStreamGivesItsCompleteBlocks) {
  const std::vector<int16_t> tone = gsmTone(1280);
  const std::vector<uint8_t> stream = encodeGsm(tone);
  const Decoded whole = decode(gsmFormat(8000), stream, 260, 1280 * 2);
  struct Case {
    uint32_t size;
    uint32_t blocks;
  };
  // A block decodes only when all its 65 bytes are there, as the Windows codec has it.
  for (Case c : {Case{0, 0}, Case{33, 0}, Case{64, 0}, Case{65, 1}, Case{129, 1}, Case{130, 2},
                 Case{259, 3}}) {
    const Decoded d = decode(gsmFormat(8000), stream, c.size, 1280 * 2);
    EXPECT_EQ(d.bytes, c.blocks * 640) << c.size;
    const size_t produced = c.blocks * 320;
    EXPECT_TRUE(std::equal(d.samples.begin(), d.samples.begin() + produced, whole.samples.begin()))
        << c.size;
    for (size_t i = produced; i < d.samples.size(); ++i) ASSERT_EQ(d.samples[i], 0) << c.size;
  }
}

TEST(DecodeGsm, NeverWritesPastTheCapacity) {
  const std::vector<uint8_t> stream = encodeGsm(gsmTone(1280));
  const Decoded whole = decode(gsmFormat(8000), stream, 260, 2560);
  for (uint32_t capacity : {0u, 1u, 2u, 101u, 320u, 321u, 1000u}) {
    const Decoded d = decode(gsmFormat(8000), stream, 260, capacity);
    EXPECT_EQ(d.bytes, capacity & ~1u) << capacity;
    EXPECT_TRUE(d.guardIntact) << capacity;
    EXPECT_TRUE(std::equal(d.samples.begin(), d.samples.end(), whole.samples.begin())) << capacity;
  }
}

TEST(DecodeGsm, CorruptBytesDecodeWithinBounds) {
  // Any bit pattern is a GSM frame: noise decodes to something, never past the capacity.
  std::vector<uint8_t> noise(650);
  uint32_t state = 12345;
  for (uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 24);
  }
  const Decoded d = decode(gsmFormat(44100), noise, 650, 1000);
  EXPECT_EQ(d.bytes, 1000u);
  EXPECT_TRUE(d.guardIntact);
}

TEST(DecodeGsm, OtherFormatsDecodeToNothing) {
  const std::vector<uint8_t> stream = encodeGsm(gsmTone(640));
  std::vector<uint8_t> stereo = gsmFormat(8000);
  stereo[2] = 2;
  for (const std::vector<uint8_t>& format : {gsmFormat(8000, 1), gsmFormat(8000, 0x11), stereo}) {
    const Decoded d = decode(format, stream, 130, 1280);
    EXPECT_EQ(d.bytes, 0u);
    for (int16_t s : d.samples) ASSERT_EQ(s, 0);
  }
}

}  // namespace
}  // namespace ruvo
