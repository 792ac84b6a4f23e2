// The channel synths (types 7 and 17): voice allocation by running state over up to ten
// channels, the envelope's corners and release, and the band-limited saw oscillator.
#include "devices/channel_synth_devices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "music/tables.h"
#include "runtime/math.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

constexpr uint8_t K = 255;

class ChannelSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (noiseTable == nullptr) buildEngineTables();
  }
};

struct Envelope {
  uint8_t attack = 0, decay = 0, sustain = 200, hold = 10, release = 10;
};

// Type 7: saw and square at full level, no filter, then one note column per channel.
std::vector<uint8_t> polyRow(const std::vector<uint8_t>& notes, Envelope e = {}) {
  std::vector<uint8_t> row = {128,    2,         1, 254, 254, 128, e.attack, e.decay, e.sustain,
                              e.hold, e.release, 0, 0,   0,   10,  0,        0};
  row.insert(row.end(), notes.begin(), notes.end());
  return row;
}
std::vector<uint8_t> notesOnly(const std::vector<uint8_t>& notes, int fixed = 17) {
  std::vector<uint8_t> row(fixed, K);
  row.insert(row.end(), notes.begin(), notes.end());
  return row;
}

std::vector<float> render(Device* device, int32_t frames, int32_t expected = 1) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 0.5f);
  EXPECT_EQ(device->render(out.data(), frames, 1.0f), expected);
  return out;
}

TEST_F(ChannelSynthTest, TenChannelsEachStartAndReleaseTheirOwnVoices) {
  std::vector<uint8_t> notes;
  for (int i = 0; i < 10; ++i) notes.push_back(static_cast<uint8_t>(0x31 + i));
  std::vector<uint8_t> release = notesOnly(std::vector<uint8_t>(10, NOTE_OFF));
  release[17 + 4] = 0;  // channel 4 keeps its note
  auto* synth = makeTestDevice<PolySynthDevice>(7, Rows{polyRow(notes), release}, 10);
  synth->tick();
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(synth->flag(2 * i)) << i;
    EXPECT_FALSE(synth->flag(2 * i + 1)) << i;
    EXPECT_EQ(synth->voice(2 * i).running, 1) << i;
  }
  // Each channel's voice runs at its own note's pitch.
  EXPECT_LT(synth->voice(0).increment1, synth->voice(18).increment1);
  const std::vector<float> out = render(synth, 1000);
  double energy = 0.0;
  for (float v : out) energy += v * v;
  EXPECT_GT(energy, 1.0);
  synth->tick();  // every channel but 4 releases its voice
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(synth->voice(2 * i).releaseCounter, i == 4 ? 0u : 10u * 441u) << i;
  }
  render(synth, 4410);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(synth->voice(2 * i).running, i == 4 ? 1 : 0) << i;
}

TEST_F(ChannelSynthTest, ThirdNoteRestartsTheSecondVoiceWhileTheFirstStillRuns) {
  // Release of 2 s: every note is still sounding when the next arrives.
  Envelope e;
  e.release = 200;
  e.hold = 200;
  auto* synth = makeTestDevice<PolySynthDevice>(
      7, Rows{polyRow({0x41}, e), notesOnly({0x45}), notesOnly({0x48})});
  synth->tick();
  render(synth, 100);
  EXPECT_EQ(synth->voice(0).running, 1);
  EXPECT_EQ(synth->voice(0).releaseCounter, 0u);

  synth->tick();  // second note: voice 1 starts, voice 0 releases
  EXPECT_EQ(synth->voice(0).releaseCounter, 200u * 441u);
  EXPECT_EQ(synth->voice(1).running, 1);
  const float secondIncrement = synth->voice(1).increment1;
  render(synth, 100);
  const uint32_t releaseLeft = synth->voice(0).releaseCounter;
  EXPECT_EQ(releaseLeft, 200u * 441u - 100u);

  synth->tick();  // third note: voice 0 still counts as running, so voice 1 restarts
  EXPECT_EQ(synth->voice(0).releaseCounter, releaseLeft);  // not restarted
  EXPECT_NE(synth->voice(1).increment1, secondIncrement);
  EXPECT_EQ(synth->voice(1).attackCounter, 0u);
  EXPECT_EQ(synth->voice(1).releaseCounter, 0u);  // cut without a release
}

TEST_F(ChannelSynthTest, NoteAfterTheFirstVoiceFinishedStartsOnItAgain) {
  Envelope e;
  e.hold = 0;
  e.release = 1;  // 441 frames
  auto* synth = makeTestDevice<PolySynthDevice>(
      7, Rows{polyRow({0x41}, e), notesOnly({0}), notesOnly({0x45})});
  synth->tick();
  render(synth, 4000);
  EXPECT_EQ(synth->voice(0).running, 0);
  synth->tick();
  render(synth, 10, 0);  // the flag of the finished voice is cleared by the last render
  EXPECT_FALSE(synth->flag(0));
  synth->tick();
  EXPECT_TRUE(synth->flag(0));
  EXPECT_FALSE(synth->flag(1));
  EXPECT_EQ(synth->voice(0).running, 1);
}

TEST_F(ChannelSynthTest, EnvelopeCorners) {
  // A = D = 0: the first frame is already at S. H = 0: S holds for 2 frames, then the release.
  Envelope e;
  e.hold = 0;
  e.release = 1;
  e.sustain = 128;
  auto* synth = makeTestDevice<PolySynthDevice>(7, Rows{polyRow({0x41}, e)});
  synth->tick();
  render(synth, 1);
  EXPECT_EQ(synth->voice(0).envelopeLevel, 0.5f);
  EXPECT_EQ(synth->voice(0).releaseCounter, 0u);
  render(synth, 1);
  EXPECT_EQ(synth->voice(0).releaseCounter, 441u);  // the release starts after H + 2 frames
  // The release runs R - 1 frames and the voice stops on the R-th, in the middle of a block:
  // the frames from there on get nothing, and the block still counts as rendered.
  const std::vector<float> out = render(synth, 600);
  EXPECT_EQ(synth->voice(0).running, 0);
  EXPECT_NE(out[2 * 439], 0.0f);
  for (int32_t k = 440; k < 600; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
}

TEST_F(ChannelSynthTest, AttackAndDecayRamps) {
  Envelope e;
  e.attack = 1;  // 441 frames
  e.decay = 1;
  e.sustain = 64;
  e.hold = 100;
  auto* synth = makeTestDevice<PolySynthDevice>(7, Rows{polyRow({0x41}, e)});
  synth->tick();
  render(synth, 1);
  EXPECT_EQ(synth->voice(0).envelopeLevel, 0.0f);
  render(synth, 220);
  EXPECT_FLOAT_EQ(synth->voice(0).envelopeLevel, 220.0f / 441.0f);
  render(synth, 221);  // the first decay frame is at 1
  EXPECT_FLOAT_EQ(synth->voice(0).envelopeLevel, 1.0f);
  render(synth, 441);
  EXPECT_FLOAT_EQ(synth->voice(0).envelopeLevel, 0.25f);
}

TEST_F(ChannelSynthTest, RepeatedNoteOffReleasesOnce) {
  Envelope e;
  e.hold = 200;
  e.release = 20;
  auto* synth = makeTestDevice<PolySynthDevice>(
      7, Rows{polyRow({0x41}, e), notesOnly({NOTE_OFF}), notesOnly({0}), notesOnly({0})});
  synth->tick();
  render(synth, 100);
  synth->tick();
  EXPECT_EQ(synth->voice(0).releaseCounter, 20u * 441u);
  render(synth, 100);
  synth->tick();  // the pending 255 is offered again, but the release runs on
  EXPECT_EQ(synth->voice(0).releaseCounter, 20u * 441u - 100u);
}

TEST_F(ChannelSynthTest, ReleaseLengthChangedToZeroKeepsTheOutputFinite) {
  Envelope e;
  e.hold = 200;
  e.release = 20;
  std::vector<uint8_t> zeroRelease = notesOnly({0});
  zeroRelease[10] = 0;
  auto* synth = makeTestDevice<PolySynthDevice>(
      7, Rows{polyRow({0x41}, e), notesOnly({NOTE_OFF}), zeroRelease});
  synth->tick();
  render(synth, 100);
  synth->tick();
  render(synth, 100);
  synth->tick();
  for (float v : render(synth, 500)) ASSERT_TRUE(std::isfinite(v));
}

TEST(BlitSawOscillator, DerivedValuesAtOneHundredthCyclePerFrame) {
  BlitSawOscillator osc;
  osc.init();
  EXPECT_NEAR(osc.feedback, -0.99937, 1e-5);
  osc.step(0.01f);
  EXPECT_FLOAT_EQ(osc.period, 100.0f);
  EXPECT_EQ(osc.partials, 51.0f);
  EXPECT_FLOAT_EQ(osc.decay, static_cast<float>(std::pow(0.5, 1.0 / 50.0)));
}

// The oscillator's steps as described, with cosines in single precision, against the device's
// oscillator over several frequency changes: every output equal.
TEST(BlitSawOscillator, MatchesAReferenceStepForStep) {
  struct Reference {
    float phase = 0, frequency = 0, period = 0, partials = 0, r = 0, rN = 0, x1 = 0, y1 = 0, c = 0;
    float step(float x) {
      if (phase >= 1.0f || frequency == 0.0f) {
        if (phase >= 1.0f) phase = static_cast<float>(phase - 1.0);
        frequency = x;
        period = static_cast<float>(1.0 / frequency);
        const float h = static_cast<float>(period * 0.5);
        partials = static_cast<float>(floorValue(h) + 1.0);
        r = static_cast<float>(power(0.5f, static_cast<float>(1.0 / h)));
        rN = static_cast<float>(power(r, partials));
      }
      const auto cosF = [](float a) { return static_cast<double>(static_cast<float>(cosine(a))); };
      const float theta = static_cast<float>(static_cast<double>(phase) * 6.2831855f);
      const float u = static_cast<float>(static_cast<double>(partials) * theta);
      const double c1 = cosF(theta);
      const float num = static_cast<float>((1.0 - rN * cosF(u)) -
                                           r * (c1 - rN * cosF(static_cast<float>(u - theta))));
      phase = static_cast<float>(static_cast<double>(phase) + frequency);
      const float den = static_cast<float>((r * (r - 2.0 * c1) + 1.0) * period);
      const float p = static_cast<float>(static_cast<double>(num) / den - frequency);
      const float out =
          static_cast<float>((static_cast<double>(x1) + p) * 0.5f - static_cast<double>(c) * y1);
      x1 = p;
      y1 = out;
      return out;
    }
  };
  BlitSawOscillator osc;
  osc.init();
  Reference ref;
  ref.c = osc.feedback;
  for (int k = 0; k < 20000; ++k) {
    const float x = k < 7000 ? 0.0123f : (k < 14000 ? 0.00371f : 0.0457f);
    ASSERT_EQ(osc.step(x), ref.step(x)) << k;
  }
}

TEST(BlitSawOscillator, NewFrequencyWaitsForThePhaseToWrap) {
  BlitSawOscillator osc;
  osc.init();
  for (int k = 0; k < 30; ++k) osc.step(0.01f);
  for (int k = 0; k < 60; ++k) {
    osc.step(0.02f);
    ASSERT_EQ(osc.frequency, 0.01f) << k;
  }
  for (int k = 0; k < 15; ++k) osc.step(0.02f);
  EXPECT_EQ(osc.frequency, 0.02f);
}

TEST(BlitSawOscillator, MakesABoundedSawAtTheGivenPeriod) {
  BlitSawOscillator osc;
  osc.init();
  std::vector<float> out(20000);
  for (float& v : out) v = osc.step(0.005f);  // 200 frames a cycle
  // After the integrator settles, one cycle repeats the previous one and stays bounded.
  float peak = 0.0f;
  for (int k = 10000; k < 20000; ++k) {
    ASSERT_TRUE(std::isfinite(out[k]));
    peak = std::max(peak, std::fabs(out[k]));
    ASSERT_NEAR(out[k], out[k - 200], 0.02f) << k;
  }
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 2.0f);
}

TEST_F(ChannelSynthTest, SawSynthPlaysItsNotesThroughTheFilter) {
  // Type 17: fine tune, detune, A, D, S, H, R, filter low-pass, cutoff, resonance, sweep length,
  // curve, depth, then the note column.
  const std::vector<uint8_t> row = {128, 128, 0, 0, 200, 50, 10, 1, 60, 100, 20, 100, 50, 0x41};
  auto* synth = makeTestDevice<SawSynthDevice>(17, Rows{row});
  synth->tick();
  const std::vector<float> out = render(synth, 4900);
  double energy = 0.0;
  for (float v : out) {
    ASSERT_TRUE(std::isfinite(v));
    energy += v * v;
  }
  EXPECT_GT(energy / out.size(), 1e-4);
}

}  // namespace
}  // namespace ruvo
