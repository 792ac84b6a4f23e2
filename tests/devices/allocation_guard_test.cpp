// tick and render run on the audio thread at time-critical priority: they must not allocate.
// Every operator new of this test program is counted while armed, and the heap's use is compared
// around the calls (the runtime heap does not go through operator new).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devices/standard_devices.h"
#include "music/tables.h"
#include "support/allocation_counter.h"

namespace ruvo {
namespace {

// Three rows per type that exercise its modes: notes and releases, triggers, mode switches.
struct TypeRows {
  uint8_t type;
  test::Rows rows;
  int32_t channels = 1;
  std::vector<uint8_t> prefix = {};
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> rampSamples(uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>((i * 997) % 20000 - 10000));
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// A raw granular sample in wrap mode.
std::vector<uint8_t> samplerPrefix() {
  std::vector<uint8_t> p(20, 0);
  p.push_back(1);
  p.push_back(0);
  put32(p, 3000);
  const std::vector<uint8_t> samples = rampSamples(3000);
  p.insert(p.end(), samples.begin(), samples.end());
  return p;
}

// Two GSM 6.10 slots of noise bytes (any bytes decode).
std::vector<uint8_t> gsmSampleBlock() {
  std::vector<uint8_t> format = {0x31, 0, 1, 0};
  put32(format, 22050);
  put32(format, 4478);  // 22050 x 65 / 320, as a codec checks it
  format.insert(format.end(), {65, 0, 0, 0, 2, 0, 0x40, 0x01});
  std::vector<uint8_t> p = {2};
  for (uint8_t slot : {0, 4}) {
    p.push_back(slot);
    put32(p, 650);
    put32(p, 3200);
    p.insert(p.end(), format.begin(), format.end());
    for (int i = 0; i < 650; ++i) p.push_back(static_cast<uint8_t>(i * 37 + slot));
  }
  return p;
}

// A bank file in a private data directory, so the bank sampler has a wave to play.
class BankInDataHome {
 public:
  BankInDataHome() {
    char pattern[] = "/tmp/ruvo-guard-XXXXXX";
    dir_ = mkdtemp(pattern);
    mkdir((dir_ + "/ruvo").c_str(), 0700);
    std::vector<uint8_t> bytes(8, 0);
    put32(bytes, 6000);
    const std::vector<uint8_t> samples = rampSamples(3000);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    FILE* f = std::fopen(file().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  ~BankInDataHome() {
    unsetenv("XDG_DATA_HOME");
    std::remove(file().c_str());
    rmdir((dir_ + "/ruvo").c_str());
    rmdir(dir_.c_str());
  }

 private:
  std::string file() const { return dir_ + "/ruvo/gm.dls"; }
  std::string dir_;
};

std::vector<uint8_t> bankHeader(uint8_t flags) {
  std::vector<uint8_t> p = {flags, 60};
  put32(p, 8);
  put32(p, 100);
  put32(p, 2500);
  return p;
}

// Granular rows: interval, position, spread, gain, gain randomness, pan, [pitch spread,] the two
// envelopes, then one note column per channel (two channels).
std::vector<uint8_t> grainRow(bool bank, uint8_t note) {
  std::vector<uint8_t> r = {0, 128, 3, 254, 40, 200};
  if (bank) r.push_back(100);
  r.insert(r.end(), {0, 10, 200, 60, 10, 0, 10, 200, 60, 20, note, note});
  return r;
}

std::vector<uint8_t> channelSynthRow(bool saw, uint8_t note) {
  std::vector<uint8_t> r = {130};
  if (!saw) r.insert(r.end(), {2, 4, 200, 150});
  r.insert(r.end(), {120, 1, 2, 150, 1, 2, 1, 100, 128, 20, 100, 80, note, note, note});
  return r;
}

std::vector<uint8_t> synthRow(uint8_t note, uint8_t glide, uint8_t filterMode) {
  return {6, 1,   200, 128, 4, 150, 140, 5, 100, 116, 30, filterMode, 200,   40,  1,
          2, 180, 3,   4,   1, 2,   100, 3, 5,   200, 20, 150,        glide, 128, note};
}

TEST(DeviceRealTime, TickAndRenderNeverAllocate) {
  if (noiseTable == nullptr) buildEngineTables();
  const TypeRows types[] = {
      {1,
       {{43, 4, 10, 224, 20, 100, 30, 100, 5, 128, 10, 64, 20, 200, 254, 100, 200},
        std::vector<uint8_t>(17, 255),
        {43, 4, 0, 224, 0, 100, 30, 100, 0, 128, 0, 64, 0, 200, 254, 100, 200}}},
      {2, {{100, 200}, {255, 255}, {0, 30}}},
      {4, {{1, 40, 10}, {2, 255, 255}, {3, 100, 200}}},
      {5,
       {{100, 100, 200, 200, 3, 4, 0, 0, 100, 100},
        std::vector<uint8_t>(10, 255),
        {100, 100, 200, 200, 1, 2, 0, 0, 100, 100}}},
      {6, {{51, 2, 255 - 1}, {255, 255, 255}, {200, 4, 20}}},
      {9,
       {{60, 200, 0, 100, 50, 30, 60, 120, 10},
        std::vector<uint8_t>(9, 255),
        {129, 128, 254, 10, 50, 30, 60, 120, 10}}},
      {15, {{10, 128, 200}, {255, 255, 255}, {100, 20, 250}}},
      {19,
       {{1, 2, 1, 0, 10, 9, 100, 10},
        {2, 255, 255, 1, 255, 255, 255, 255},
        {4, 255, 255, 255, 255, 255, 254, 255}}},
      {20, {synthRow(0x41, 0, 1), synthRow(0x45, 0, 3), synthRow(255, 20, 6)}},
      {22, {{200, 100, 230, 40, 128}, std::vector<uint8_t>(5, 255), {100, 200, 254, 0, 200}}},
      {24,
       {{200, 100, 100, 50, 100, 100, 64, 5},
        std::vector<uint8_t>(8, 255),
        {200, 100, 100, 50, 100, 100, 64, 6}}},
      {3,
       {{2, 3, 200, 150, 100, 1, 60, 100, 20, 100, 0x41},
        {255, 255, 255, 255, 255, 3, 255, 255, 255, 255, 0x45},
        {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}}},
      {7,
       {channelSynthRow(false, 0x41), channelSynthRow(false, 0x45), channelSynthRow(false, 255)},
       3},
      {17,
       {channelSynthRow(true, 0x41), channelSynthRow(true, 0x45), channelSynthRow(true, 255)},
       3},
      {8, {{100, 50, 0}, {255, 255, 1}, {20, 200, 4}}},
      {16, {{200, 100, 128, 100, 0}, std::vector<uint8_t>(5, 255), {100, 200, 254, 10, 0}}},
      {25, {{12, 200, 100}, {255, 255, 255}, {0, 254, 0}}},
      {21,
       {grainRow(false, 0x41), grainRow(false, 0x51), grainRow(false, 255)},
       2,
       samplerPrefix()},
      {23, {grainRow(true, 0x41), grainRow(true, 0x51), grainRow(true, 255)}, 2, bankHeader(2)},
      {18,
       {{0x41, 0, 0, 9, 40, 0x45, 4, 100, 237, 1},
        {0x48, 4, 0, 255, 255, 0, 0, 0, 0, 0},
        {255, 0, 0, 255, 255, 255, 0, 0, 255, 255}},
       2,
       gsmSampleBlock()},
  };
  BankInDataHome bank;
  const DeviceFactory& factory = standardDeviceFactory();
  std::vector<float> buffer(2 * 4900, 0.1f);
  for (const TypeRows& t : types) {
    const test::TestRecord made = test::testRecord(t.type, t.rows, t.channels, t.prefix);
    Device* device = factory.make(made.record);
    ASSERT_NE(device, nullptr) << int(t.type);
    const size_t heapInUse = mallinfo2().uordblks;
    test::AllocationWatch watch;
    bool rendered = false;  // the rows make every type play, so the paths above are the real ones
    for (size_t row = 0; row < t.rows.size() + 1; ++row) {
      device->tick();
      for (int32_t frames : {1, 7, 4900 - 8}) {
        rendered |= device->render(buffer.data(), frames, 1.0f) != 0;
      }
    }
    EXPECT_EQ(watch.count(), 0) << "type " << int(t.type);
    EXPECT_TRUE(rendered) << "type " << int(t.type);
    EXPECT_EQ(mallinfo2().uordblks, heapInUse) << "type " << int(t.type);
  }
}

}  // namespace
}  // namespace ruvo
