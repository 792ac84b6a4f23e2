// The multi-sample player (type 18): samples decoded at load, the channel record's note, volume
// and commands, and the two voices of a channel.
#include "devices/gsm_sampler_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "devices/dsp.h"
#include "gsm_fixture.h"
#include "music/tables.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

// Appends `v` low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One compressed slot as the sample block stores it; `capacity` caps how much the slot may hold
// after decoding, and `tag` lets a test give a format that no codec takes.
struct Entry {
  uint8_t slot;
  uint32_t rate;
  uint32_t capacity;  // samples
  std::vector<uint8_t> data;
  uint16_t tag = 0x31;
};

// Lays out the block as a count byte, then for each entry its slot byte, the stream's byte count,
// the capacity, the 20-byte format and the stream itself. The count is one byte, so more than 255
// entries would wrap.
std::vector<uint8_t> sampleBlock(const std::vector<Entry>& entries) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(entries.size())};
  for (const Entry& e : entries) {
    p.push_back(e.slot);
    put32(p, static_cast<uint32_t>(e.data.size()));
    put32(p, e.capacity);
    const std::vector<uint8_t> format = test::gsmFormat(e.rate, e.tag);
    p.insert(p.end(), format.begin(), format.end());
    p.insert(p.end(), e.data.begin(), e.data.end());
  }
  return p;
}

// 1280 samples of a tone, encoded: four blocks.
const std::vector<uint8_t>& toneStream() {
  // Built once and shared by every test: 1280 samples pad to four 320-sample blocks, giving 4 x 65
  // = 260 bytes.
  static const std::vector<uint8_t> stream = test::encodeGsm(test::gsmTone(1280));
  return stream;
}

// A channel record of five bytes; a command or value of 255 means none.
std::vector<uint8_t> record(uint8_t note, uint8_t slot = 0, uint8_t volume = 0,
                            uint8_t command = 255, uint8_t value = 255) {
  return {note, slot, volume, command, value};
}

std::vector<float> render(Device* device, int32_t frames, int32_t expected) {
  // Filled with 0.5 so a test can tell frames the device wrote, zeros included, from frames it
  // left alone.
  std::vector<float> out(2 * static_cast<size_t>(frames), 0.5f);
  // The return value is 1 while something sounds and 0 once every voice has stopped, as the tests
  // below expect it.
  EXPECT_EQ(device->render(out.data(), frames, 1.0f), expected);
  return out;
}

class GsmSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine tables are global, so the first test builds them and later tests reuse them.
    if (noiseTable == nullptr) buildEngineTables();
  }
};

TEST_F(GsmSamplerTest, SamplesAreDecodedIntoTheirSlotsUpToTheirCapacity) {
  auto* sampler =
      makeTestDevice<GsmSamplerDevice>(18, Rows{record(0)}, 1,
                                       sampleBlock({{3, 22050, 1000, toneStream()},
                                                    {7, 44100, 5000, toneStream()},
                                                    {9, 8000, 0xFFFFFFFF, toneStream()}}));
  // Lengths are in bytes: a capacity of 1000 samples is 2000 bytes, and the 1280 decoded samples
  // are 2560 bytes.
  EXPECT_EQ(sampler->slot(3).length, 2000u);  // the capacity
  EXPECT_EQ(sampler->slot(7).length, 2560u);  // what the stream holds
  // A capacity far beyond the stream is held to what it can decode to.
  EXPECT_EQ(sampler->slot(9).length, 2560u);
  EXPECT_EQ(sampler->slot(3).sampleRate(), 22050u);
  // Slot 0 got no entry, so it has no data.
  EXPECT_EQ(sampler->slot(0).pcm, nullptr);
  std::vector<int16_t> expected(1280);
  // Decodes the same 260 bytes directly into 2560 bytes, as the reference for slot 7.
  decodeGsm(test::gsmFormat(44100).data(), toneStream().data(), 260,
            reinterpret_cast<uint8_t*>(expected.data()), 2560);
  for (int i = 0; i < 1280; ++i) ASSERT_EQ(sampler->slot(7).pcm[i], expected[i]) << i;
}

TEST_F(GsmSamplerTest, RecordSetsVolumeSpeedAndCommands) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    uint32_t rate;
    float volume, increment, position;
    int32_t delay;
  };
  // Volume byte 0 gives 1.0, otherwise byte / 128 (64 gives 0.5). The increment is rate / 44100,
  // doubled for each octave above 0x41. Command 9 starts at value / 255 of the 1000 samples;
  // command 237 waits value x 255 frames (2 gives 510). Value 255, or any other command, changes
  // nothing.
  const Case cases[] = {
      {"defaults at half rate", record(0x41), 22050, 1.0f, 0.5f, 0.0f, 0},
      {"octave up", record(0x51, 0, 64), 44100, 0.5f, 2.0f, 0.0f, 0},
      {"loudest", record(0x41, 0, 255), 44100, 255 / 128.0f, 1.0f, 0.0f, 0},
      {"start offset", record(0x41, 0, 0, 9, 128), 44100, 1.0f, 1.0f, 128 * 1000 / 255.0f, 0},
      {"start delay", record(0x41, 0, 0, 237, 2), 44100, 1.0f, 1.0f, 0.0f, 510},
      {"command without value", record(0x41, 0, 0, 9, 255), 44100, 1.0f, 1.0f, 0.0f, 0},
      {"other command", record(0x41, 0, 0, 17, 100), 44100, 1.0f, 1.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    auto* sampler = makeTestDevice<GsmSamplerDevice>(
        18, Rows{c.record}, 1, sampleBlock({{0, c.rate, 1000, toneStream()}}));
    sampler->tick();
    const GsmSamplerVoice& v = sampler->voice(0);
    EXPECT_EQ(v.running, 1) << c.name;
    EXPECT_FLOAT_EQ(v.volume, c.volume) << c.name;
    EXPECT_FLOAT_EQ(v.increment, c.increment) << c.name;
    EXPECT_FLOAT_EQ(v.position, c.position) << c.name;
    EXPECT_EQ(v.startDelay, c.delay) << c.name;
  }
}

TEST_F(GsmSamplerTest, PlaysTheSampleAtItsRateThenStops) {
  auto* sampler = makeTestDevice<GsmSamplerDevice>(18, Rows{record(0x41, 0, 0, 237, 2)}, 1,
                                                   sampleBlock({{0, 44100, 5000, toneStream()}}));
  sampler->tick();
  const std::vector<float> out = render(sampler, 2000, 1);
  const int16_t* pcm = sampler->slot(0).pcm;
  // At increment 1.0 each output frame takes the next decoded sample, after 510 silent frames.
  for (int32_t k = 0; k < 510; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;  // the start delay
  for (int32_t k = 510; k < 510 + 1280; ++k) {
    const float expected = static_cast<float>(pcm[k - 510] / 32767.0);
    ASSERT_EQ(out[2 * k], expected) << k;
    ASSERT_EQ(out[2 * k + 1], expected) << k;
  }
  // 510 + 1280 = 1790 frames, so the voice ends inside this 2000-frame block.
  EXPECT_EQ(sampler->voice(0).running, 0);  // past the end
  render(sampler, 100, 0);
}

TEST_F(GsmSamplerTest, SecondNotePlaysOnTheOtherVoiceAndThirdRestartsIt) {
  auto* sampler = makeTestDevice<GsmSamplerDevice>(
      18, Rows{record(0x41), record(0x45), record(0x48), record(0, 0, 0, 0, 0), record(255)}, 1,
      sampleBlock({{0, 8000, 5000, toneStream()}}));
  sampler->tick();
  render(sampler, 100, 1);
  const float firstPosition = sampler->voice(0).position;
  sampler->tick();  // voice 0 plays on; voice 1 starts
  EXPECT_EQ(sampler->voice(0).position, firstPosition);
  EXPECT_EQ(sampler->voice(1).running, 1);
  render(sampler, 100, 1);
  // Once both voices are in use, a new note takes voice 1 again and restarts it from position 0.
  sampler->tick();  // both flags set: voice 1 restarts with the third note
  EXPECT_EQ(sampler->voice(1).position, 0.0f);
  EXPECT_GT(sampler->voice(0).position, firstPosition);
  const float thirdIncrement = sampler->voice(1).increment;
  render(sampler, 100, 1);
  // Note byte 0 keeps the notes that are sounding, and the zero volume and command bytes change
  // neither voice.
  sampler->tick();  // an all-zero record leaves both playing
  EXPECT_EQ(sampler->voice(0).running, 1);
  EXPECT_EQ(sampler->voice(1).increment, thirdIncrement);
  render(sampler, 100, 1);
  sampler->tick();  // note 255 stops both at once
  EXPECT_EQ(sampler->voice(0).running, 0);
  EXPECT_EQ(sampler->voice(1).running, 0);
  // Every frame, including those that held 0.5 before the call, must come back as zero.
  for (float v : render(sampler, 100, 0)) ASSERT_EQ(v, 0.0f);
}

TEST_F(GsmSamplerTest, SilentSlotsEndTheirVoicesAtOnce) {
  // Slot 2: a format no codec takes (decodes to nothing); slot 5: never filled; slot 12: no slot.
  for (uint8_t slot : {2, 5, 12}) {
    // Tag 0x01 decodes to nothing. Slot 5 has no entry, and slot 12 lies outside the slots. The
    // start offset of command 9 is set too, so an empty slot must also ignore it.
    Entry undecodable{2, 44100, 1000, toneStream(), 0x01};
    auto* sampler = makeTestDevice<GsmSamplerDevice>(
        18, Rows{record(0x41, slot, 0, 9, 100)}, 1,
        sampleBlock({undecodable, {0, 44100, 1000, toneStream()}}));
    sampler->tick();
    const std::vector<float> out = render(sampler, 200, 1);
    // The block still reports 1, because the voice started, yet every frame is zero.
    for (float v : out) ASSERT_EQ(v, 0.0f) << int(slot);
    EXPECT_EQ(sampler->voice(0).running, 0) << int(slot);
  }
}

TEST_F(GsmSamplerTest, EveryChannelHasItsOwnPairOfVoices) {
  std::vector<uint8_t> row;
  for (int i = 0; i < 10; ++i) {
    // Channel i plays note 0x31 + i; the ten records sit one after another in a single row.
    const std::vector<uint8_t> r = record(static_cast<uint8_t>(0x31 + i), 0, 0);
    row.insert(row.end(), r.begin(), r.end());
  }
  auto* sampler = makeTestDevice<GsmSamplerDevice>(18, Rows{row}, 10,
                                                   sampleBlock({{0, 44100, 5000, toneStream()}}));
  sampler->tick();
  for (int i = 0; i < 10; ++i) {
    // A channel's first note goes to its first voice, 2i, and leaves voice 2i + 1 idle.
    EXPECT_EQ(sampler->voice(2 * i).running, 1) << i;
    EXPECT_EQ(sampler->voice(2 * i + 1).running, 0) << i;
  }
  // Voice 18 belongs to channel 9, whose note 0x3A is higher than channel 0's 0x31, so it steps
  // faster.
  EXPECT_LT(sampler->voice(0).increment, sampler->voice(18).increment);
}

}  // namespace
}  // namespace ruvo
