// The granular samplers (types 21 and 23): note speeds, grain starts with a fixed seed, the
// boundary modes, compressed samples, and the bank sampler's file with its checks.
#include "devices/sampler_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "device_fixture.h"
#include "devices/bank_file.h"
#include "devices/dsp.h"
#include "gsm_fixture.h"
#include "music/tables.h"
#include "runtime/random.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<int16_t> tone(uint32_t length) {
  std::vector<int16_t> v(length);
  for (uint32_t i = 0; i < length; ++i) v[i] = static_cast<int16_t>(10000 * std::sin(0.05 * i));
  return v;
}

std::vector<uint8_t> rawPrefix(const std::vector<int16_t>& samples, uint8_t boundaryMode) {
  std::vector<uint8_t> p(20, 0);
  p.push_back(boundaryMode);
  p.push_back(0);
  put32(p, static_cast<uint32_t>(samples.size()));
  for (int16_t s : samples) {
    p.push_back(static_cast<uint8_t>(s));
    p.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return p;
}

// Bytes as a song holds them: the interval byte 20 is 6918 samples, a spread byte 1 is 173.
struct Grains {
  uint8_t interval = 20, position = 128, spread = 0, gain = 254, gainRandom = 0, pan = 0;
  uint8_t pitch = 0;                       // bank only
  uint8_t grain[5] = {0, 0, 254, 254, 0};  // attack, decay, sustain, hold, release
  uint8_t voice[5] = {0, 0, 254, 254, 0};
  std::vector<uint8_t> row(bool bank, const std::vector<uint8_t>& notes) const {
    std::vector<uint8_t> r = {interval, position, spread, gain, gainRandom, pan};
    if (bank) r.push_back(pitch);
    r.insert(r.end(), grain, grain + 5);
    r.insert(r.end(), voice, voice + 5);
    r.insert(r.end(), notes.begin(), notes.end());
    return r;
  }
};

std::vector<float> render(Device* device, int32_t frames, int32_t expected = 1) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 0.5f);
  EXPECT_EQ(device->render(out.data(), frames, 1.0f), expected);
  return out;
}

double energy(const std::vector<float>& v) {
  double e = 0.0;
  for (float x : v) e += static_cast<double>(x) * x;
  return e;
}

// A bank file in a private XDG_DATA_HOME: `junk` bytes, then at offset `junk` the byte count and
// the samples. Removed with the fixture.
class BankFile {
 public:
  BankFile() {
    char pattern[] = "/tmp/ruvo-bank-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  ~BankFile() {
    std::remove(path().c_str());  // a file, a FIFO or an empty folder
    rmdir((dir_ + "/ruvo").c_str());
    rmdir(dir_.c_str());
    unsetenv("XDG_DATA_HOME");
  }
  std::string path() const { return dir_ + "/ruvo/gm.dls"; }
  void write(uint32_t junk, uint32_t byteCount, const std::vector<int16_t>& samples) {
    mkdir((dir_ + "/ruvo").c_str(), 0700);
    std::vector<uint8_t> bytes(junk, 0x7F);
    put32(bytes, byteCount);
    for (int16_t s : samples) {
      bytes.push_back(static_cast<uint8_t>(s));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    FILE* f = std::fopen(path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Something other than a regular file under the bank's name.
  void makeFifo() {
    mkdir((dir_ + "/ruvo").c_str(), 0700);
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
  }
  void makeFolder() {
    mkdir((dir_ + "/ruvo").c_str(), 0700);
    ASSERT_EQ(mkdir(path().c_str(), 0700), 0);
  }

 private:
  std::string dir_;
};

std::vector<uint8_t> bankHeader(uint8_t flags, uint8_t rootKey, uint32_t offset, uint32_t loopStart,
                                uint32_t loopEnd) {
  std::vector<uint8_t> p = {flags, rootKey};
  put32(p, offset);
  put32(p, loopStart);
  put32(p, loopEnd);
  return p;
}

class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (noiseTable == nullptr) buildEngineTables();
    setRandomSeed(1);
  }
};

TEST_F(SamplerTest, NoteSpeeds) {
  BankFile bank;
  bank.write(16, 2000, tone(1000));
  struct Case {
    uint8_t type;
    uint8_t rootKey;
    uint8_t note;
    double speed;
  };
  const double a440 = 440.0 / 261.6256;
  for (Case c : {Case{21, 0, 0x41, 1.0}, Case{21, 0, 0x51, 2.0}, Case{21, 0, 0x31, 0.5},
                 Case{21, 0, 0x4A, a440}, Case{23, 60, 0x41, 1.0}, Case{23, 60, 0x51, 2.0},
                 Case{23, 72, 0x51, 1.0}, Case{23, 48, 0x41, 2.0}, Case{23, 61, 0x42, 1.0}}) {
    const bool isBank = c.type == 23;
    const std::vector<uint8_t> prefix =
        isBank ? bankHeader(0, c.rootKey, 16, 0, 0) : rawPrefix(tone(1000), 0);
    GranularSamplerDevice* sampler =
        isBank ? static_cast<GranularSamplerDevice*>(makeTestDevice<BankSamplerDevice>(
                     23, Rows{Grains{}.row(true, {c.note})}, 1, prefix))
               : makeTestDevice<SamplerDevice>(21, Rows{Grains{}.row(false, {c.note})}, 1, prefix);
    sampler->tick();
    // The channel's first note goes to its second voice (the toggle starts at 0).
    EXPECT_NEAR(sampler->voice(1).speed(), c.speed, 1e-5) << int(c.type) << " " << int(c.note);
  }
}

TEST_F(SamplerTest, GrainIntervalOneStartsAGrainEveryFrameUntilAllAreBusy) {
  Grains g;
  g.interval = 0;  // 1 sample
  auto* sampler =
      makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x41})}, 1, rawPrefix(tone(5000), 1));
  sampler->tick();
  auto active = [&] {
    int count = 0;
    for (int i = 0; i < SamplerVoice::kGrains; ++i) count += sampler->voice(1).grain(i).active;
    return count;
  };
  render(sampler, 50);
  EXPECT_EQ(active(), 50);
  render(sampler, 200);
  EXPECT_EQ(active(), 128);
}

TEST_F(SamplerTest, FirstGrainFollowsTheSeededDraws) {
  // Spread 173 samples around position 128/255 x (L - 3) + 1; draws: position, direction, gain,
  // pan (and the bank's speed before pan).
  Grains g;
  g.spread = 1;  // 173 samples
  g.gainRandom = 100;
  g.pan = 200;
  const uint32_t length = 5000;
  auto* sampler =
      makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x41})}, 1, rawPrefix(tone(length), 1));
  sampler->tick();
  setRandomSeed(42);
  render(sampler, 1);
  uint32_t state = 42;
  auto draw = [&] {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  };
  const GrainSettings& s = sampler->voice(1).settings();
  const double r1 = draw() / 32767.0;
  const int32_t directionDraw = draw();
  const double r2 = draw() / 32767.0;
  const double r3 = draw() / 32767.0;
  const Grain& grain = sampler->voice(1).grain(0);
  EXPECT_EQ(s.position, std::trunc(128.0 / 255.0 * (length - 3) + 1));
  const double start = r1 * s.spread + s.position - s.spread * 0.5;
  EXPECT_NEAR(grain.position, start + grain.direction * 1.0, 1e-3);  // after its first step
  EXPECT_EQ(grain.direction, (directionDraw & 1) ? -1 : 1);
  EXPECT_FLOAT_EQ(grain.gain,
                  static_cast<float>(r2 * s.gainRandomness + s.gain - s.gainRandomness));
  EXPECT_FLOAT_EQ(grain.pan, static_cast<float>(r3 * s.panSpread + 0.5 - s.panSpread * 0.5));
  EXPECT_EQ(randomState(), state);  // four draws, no more
}

TEST_F(SamplerTest, PanSpreadZeroSitsEveryGrainInTheMiddle) {
  Grains g;
  g.interval = 0;
  g.spread = 20;
  auto* sampler =
      makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x45})}, 1, rawPrefix(tone(20000), 0));
  sampler->tick();
  const std::vector<float> out = render(sampler, 3000);
  for (int32_t k = 0; k < 3000; ++k) ASSERT_EQ(out[2 * k], out[2 * k + 1]) << k;
  EXPECT_GT(energy(out), 1.0);
}

// One grain at a drawn pan p sounds sqrt(1 - p) on the left and sqrt(p) on the right.
TEST_F(SamplerTest, AGrainsPanSplitsItBetweenLeftAndRight) {
  Grains g;
  g.interval = 254;  // one grain in the block
  g.pan = 254;       // pans over nearly the whole range
  auto* sampler =
      makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x41})}, 1, rawPrefix(tone(20000), 0));
  sampler->tick();
  const std::vector<float> out = render(sampler, 400);
  const double pan = sampler->voice(1).grain(0).pan;
  ASSERT_GT(std::fabs(pan - 0.5), 0.1) << "the seed must draw a pan off the middle";
  for (int32_t k = 0; k < 400; ++k) {
    EXPECT_NEAR(out[2 * k] * std::sqrt(pan), out[2 * k + 1] * std::sqrt(1 - pan), 1e-5) << k;
  }
  EXPECT_GT(energy(out), 1.0);
}

TEST_F(SamplerTest, NoteOffMovesTheVoiceToTheGrainRelease) {
  Grains g;
  g.grain[0] = g.grain[1] = g.grain[3] = 40;  // trunc((40/255)^4 x 440999 + 1) = 268 each
  auto* sampler =
      makeTestDevice<SamplerDevice>(21,
                                    Rows{g.row(false, {0x41}), g.row(false, {NOTE_OFF}),
                                         g.row(false, {0x41}), g.row(false, {NOTE_OFF})},
                                    1, rawPrefix(tone(5000), 1));
  sampler->tick();
  render(sampler, 100);
  sampler->tick();  // age 100 < 3 x 268: moved on to 804
  EXPECT_EQ(sampler->voice(1).age(), 804u);
  sampler->tick();  // a new note on voice 0, voice 1 released again (age 804 stays)
  render(sampler, 1000);
  const uint32_t age = sampler->voice(0).age();
  EXPECT_EQ(age, 1000u);
  sampler->tick();  // age 1000 > 804: the release changes nothing
  EXPECT_EQ(sampler->voice(0).age(), age);
}

TEST_F(SamplerTest, BoundaryModesKeepGrainsInsideTheSample) {
  // Speed 8 (note 0x71) and a short sample: grains cross the ends again and again.
  for (uint8_t mode : {0, 1, 2, 3}) {
    for (uint32_t length : {0u, 1u, 2u, 3u, 50u}) {
      Grains g;
      g.interval = 0;
      g.spread = 10;
      auto* sampler = makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x71})}, 1,
                                                    rawPrefix(tone(length), mode));
      sampler->tick();
      const std::vector<float> out = render(sampler, 2000, length == 0 ? 0 : 1);
      for (float v : out) ASSERT_TRUE(std::isfinite(v)) << int(mode) << " " << length;
      for (int i = 0; i < SamplerVoice::kGrains; ++i) {
        const Grain& grain = sampler->voice(1).grain(i);
        if (!grain.active || length < 2) continue;
        ASSERT_GE(grain.position, 0.0f);
        ASSERT_LE(grain.position, static_cast<float>(length));
      }
    }
  }
}

TEST_F(SamplerTest, CompressedSampleIsDecodedAtLoad) {
  const std::vector<int16_t> pcm = test::gsmTone(3200);
  const std::vector<uint8_t> stream = test::encodeGsm(pcm);
  auto prefixFor = [&](uint16_t tag) {
    std::vector<uint8_t> p = test::gsmFormat(8000, tag);
    p.push_back(1);  // wrap
    p.push_back(1);  // compressed
    put32(p, static_cast<uint32_t>(stream.size()));
    put32(p, 3200);
    p.insert(p.end(), stream.begin(), stream.end());
    return p;
  };
  Grains g;
  g.interval = 0;
  auto* sampler = makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x41})}, 1, prefixFor(0x31));
  std::vector<int16_t> expected(3200 + SamplerDevice::kDecodedSpare, 0);
  decodeGsm(test::gsmFormat(8000).data(), stream.data(), static_cast<uint32_t>(stream.size()),
            reinterpret_cast<uint8_t*>(expected.data()),
            static_cast<uint32_t>(expected.size() * 2));
  const GrainSample& sample = sampler->sample();
  ASSERT_EQ(sample.length, 3200u);
  for (uint32_t i = 0; i < 3200 + 10; ++i) ASSERT_EQ(sample.at(i), expected[i]) << i;
  sampler->tick();
  EXPECT_GT(energy(render(sampler, 2000)), 1.0);

  // A stream no codec takes plays as silence (the decoded buffer stays zero).
  auto* undecodable =
      makeTestDevice<SamplerDevice>(21, Rows{g.row(false, {0x41})}, 1, prefixFor(0x02));
  undecodable->tick();
  EXPECT_EQ(energy(render(undecodable, 2000)), 0.0);
}

TEST_F(SamplerTest, BankSamplerIsSilentWithoutItsFileOrWithABadPlace) {
  const std::vector<int16_t> wave = tone(1000);
  struct Case {
    const char* name;
    bool file;
    uint32_t offset;
    uint32_t byteCount;
    uint8_t flags;
    uint32_t loopStart, loopEnd;
    bool sounds;
  };
  const Case cases[] = {
      {"no file", false, 16, 2000, 0, 0, 0, false},
      {"good one-shot", true, 16, 2000, 0, 0, 0, true},
      {"good loop", true, 16, 2000, 1, 100, 900, true},
      {"offset past the end", true, 5000, 2000, 0, 0, 0, false},
      {"offset at the count's last bytes", true, 2014, 2000, 0, 0, 0, false},
      {"count past the end", true, 16, 2002, 0, 0, 0, false},
      {"huge count", true, 16, 0xFFFFFFFF, 0, 0, 0, false},
      {"huge offset", true, 0xFFFFFFFE, 2000, 0, 0, 0, false},
      {"loop end past the wave", true, 16, 2000, 1, 100, 5000, true},
      {"ping-pong loop end past the wave", true, 16, 2000, 2, 100, 1001, true},
      {"loop reversed", true, 16, 2000, 1, 900, 100, false},
      {"ping-pong loop reversed", true, 16, 2000, 2, 900, 100, false},
      {"loop ignored by one-shot", true, 16, 2000, 3, 900, 5000, true},
  };
  for (const Case& c : cases) {
    BankFile bank;
    if (c.file) bank.write(16, c.byteCount, wave);
    Grains g;
    g.interval = 0;  // a grain every frame
    g.spread = 2;    // about 346 samples
    auto* sampler = makeTestDevice<BankSamplerDevice>(
        23, Rows{g.row(true, {0x41})}, 1,
        bankHeader(c.flags, 60, c.offset, c.loopStart, c.loopEnd));
    sampler->tick();
    const std::vector<float> out = render(sampler, 3000, c.sounds ? 1 : 0);
    EXPECT_EQ(energy(out) > 0.0, c.sounds) << c.name;
    if (c.sounds) {
      ASSERT_EQ(sampler->sample().length, 1000u) << c.name;
      for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(sampler->sample().at(i), wave[i]) << c.name;
      for (uint32_t i : {1000u, 1001u, 4999u}) EXPECT_EQ(sampler->sample().at(i), 0.0) << c.name;
    }
  }
}

// When a voice's envelope finishes, the granular sampler's grains stand still and resume at the
// voice's next note; the bank sampler's grains end with the voice.
TEST_F(SamplerTest, GrainsOutliveTheVoiceOnlyInTheGranularSampler) {
  BankFile bank;
  bank.write(16, 8000, tone(4000));
  Grains g;
  g.interval = 0;    // a grain every frame
  g.voice[3] = 20;   // hold 17 frames: the voice finishes at age 20
  g.grain[3] = 254;  // the grains would hold for 10 s
  for (const bool isBank : {false, true}) {
    const Rows rows = {g.row(isBank, {0x41}), g.row(isBank, {0x41})};
    GranularSamplerDevice* sampler =
        isBank ? static_cast<GranularSamplerDevice*>(
                     makeTestDevice<BankSamplerDevice>(23, rows, 1, bankHeader(0, 60, 16, 0, 0)))
               : makeTestDevice<SamplerDevice>(21, rows, 1, rawPrefix(tone(4000), 0));
    auto activeGrains = [sampler] {
      int32_t n = 0;
      for (int32_t j = 0; j < 2; ++j) {
        for (int32_t i = 0; i < SamplerVoice::kGrains; ++i) n += sampler->voice(j).grain(i).active;
      }
      return n;
    };
    sampler->tick();
    render(sampler, 20);
    ASSERT_EQ(activeGrains(), 20);
    // The block goes on after the voice finishes: grains keep starting at every frame.
    render(sampler, 80);
    ASSERT_TRUE(sampler->voice(1).isIdle());
    EXPECT_EQ(activeGrains(), isBank ? 0 : 100) << (isBank ? "bank" : "granular");
    sampler->tick();  // the next note
    render(sampler, 1);
    EXPECT_EQ(activeGrains(), isBank ? 1 : 101) << (isBank ? "bank" : "granular");
  }
}

TEST_F(SamplerTest, BankPingPongGrainJumpsToTheLoopAndForwardOnlyNeverReverses) {
  BankFile bank;
  bank.write(16, 8000, tone(4000));
  Grains g;
  g.interval = 200;
  g.position = 10;  // about sample 157, before the loop start
  g.spread = 0;
  // Ping-pong over 1000-1100, forward only: one grain, watched step by step.
  auto* sampler = makeTestDevice<BankSamplerDevice>(23, Rows{g.row(true, {0x41})}, 1,
                                                    bankHeader(2 | 4, 60, 16, 1000, 1100));
  sampler->tick();
  const uint32_t before = randomState();
  render(sampler, 1);
  uint32_t afterFirst = before;
  for (int i = 0; i < 4; ++i) afterFirst = afterFirst * 214013u + 2531011u;
  EXPECT_EQ(randomState(), afterFirst);
  const Grain& grain = sampler->voice(1).grain(0);
  EXPECT_EQ(grain.position, 1000.0f);  // started before the loop: at its start after one step
  EXPECT_EQ(grain.direction, 1);
  render(sampler, 99);
  EXPECT_EQ(grain.position, 1099.0f);
  render(sampler, 1);
  EXPECT_EQ(grain.position, 1100.0f);  // turned at the loop end
  EXPECT_EQ(grain.direction, -1);
  render(sampler, 50);
  EXPECT_EQ(grain.position, 1050.0f);
  // Forward only: four draws per grain (position, gain, speed, pan), none for the direction.
  g.interval = 0;
  auto* busy = makeTestDevice<BankSamplerDevice>(23, Rows{g.row(true, {0x41})}, 1,
                                                 bankHeader(0 | 4, 60, 16, 0, 0));
  busy->tick();
  setRandomSeed(9);
  render(busy, 100);  // 100 grains
  uint32_t expected = 9;
  for (int i = 0; i < 400; ++i) expected = expected * 214013u + 2531011u;
  EXPECT_EQ(randomState(), expected);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(busy->voice(1).grain(i).direction, 1) << i;
}

TEST_F(SamplerTest, BankGrainsDrawTheirDirectionWithoutTheForwardOnlyBit) {
  BankFile bank;
  bank.write(16, 8000, tone(4000));
  Grains g;
  g.interval = 0;
  g.spread = 100;
  auto* sampler = makeTestDevice<BankSamplerDevice>(23, Rows{g.row(true, {0x41})}, 1,
                                                    bankHeader(1, 60, 16, 0, 4000));
  sampler->tick();
  setRandomSeed(9);
  render(sampler, 100);
  uint32_t expected = 9;
  for (int i = 0; i < 500; ++i) expected = expected * 214013u + 2531011u;
  EXPECT_EQ(randomState(), expected);
  int backwards = 0;
  for (int i = 0; i < 100; ++i) backwards += sampler->voice(1).grain(i).direction == -1;
  EXPECT_GT(backwards, 20);
  EXPECT_LT(backwards, 80);
}

// A FIFO or a folder named gm.dls is no bank: loading passes over it at once (opening a FIFO
// for reading would wait for a writer forever) and the wave stays empty.
TEST(BankFileReading, OnlyARegularFileIsReadAndNothingElseHolds) {
  for (const char* kind : {"fifo", "folder"}) {
    SCOPED_TRACE(kind);
    BankFile bank;
    if (std::string(kind) == "fifo") {
      bank.makeFifo();
    } else {
      bank.makeFolder();
    }
    auto reading = std::async(std::launch::async, [] { return readBankWave(16); });
    const bool done = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!done) {
      // Release the reader (a writer ends its wait) so that the test can end and say why.
      const int writer = open(bank.path().c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    EXPECT_TRUE(done) << "reading the bank waits on a " << kind;
    const BankWave wave = reading.get();
    EXPECT_EQ(wave.samples, nullptr);
    EXPECT_EQ(wave.length, 0u);
  }
}

}  // namespace
}  // namespace ruvo
