#include "devices/synth_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "music/tables.h"
#include "runtime/random.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Rows;

constexpr uint8_t K = 255;  // keep

// The synth's 29 parameters with readable names; `row()` appends one note column.
struct SynthParams {
  uint8_t unison = 1;
  uint8_t waves[3] = {2, 0, 0};
  uint8_t levels[3] = {254, 0, 0};
  uint8_t transposes[3] = {128, 128, 128};
  uint8_t detune = 0;
  uint8_t filterMode = 0, cutoff = 254, filterQ = 7;
  uint8_t amp[5] = {0, 0, 254, 250, 10};     // attack, decay, sustain, hold, release
  uint8_t filter[5] = {0, 0, 254, 250, 10};  // the filter envelope
  uint8_t filterAmount = 128, lfoRate = 0, lfoAmount = 128, glide = 0, spread = 0;

  std::vector<uint8_t> row(uint8_t note) const {
    std::vector<uint8_t> r = {unison};
    for (int i = 0; i < 3; ++i) {
      r.push_back(waves[i]);
      r.push_back(levels[i]);
      r.push_back(transposes[i]);
    }
    r.insert(r.end(), {detune, filterMode, cutoff, filterQ});
    r.insert(r.end(), amp, amp + 5);
    r.insert(r.end(), filter, filter + 5);
    r.insert(r.end(), {filterAmount, lfoRate, lfoAmount, glide, spread, note});
    return r;
  }
};

std::vector<uint8_t> noteOnly(uint8_t note) {
  std::vector<uint8_t> r(29, K);
  r.push_back(note);
  return r;
}

class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setRandomSeed(1);
    buildEngineTables();
  }
};

std::vector<float> render(SynthDevice* synth, int32_t frames) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 0.25f);
  EXPECT_EQ(synth->render(samples.data(), frames, 1.0f), 1);
  return samples;
}

TEST_F(SynthTest, VoicePhasesAreDrawnCopyByCopyAtConstruction) {
  setRandomSeed(77);
  std::vector<uint8_t> row = SynthParams{}.row(0);
  row.push_back(0);  // the second channel's note column
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{row}, 2);
  // Each start phase is the generator's next draw r / 32767 in double precision, never rounded
  // to float. The generator is stepped here from its recurrence.
  uint32_t state = 77;
  for (int32_t voice = 0; voice < 4; ++voice) {
    for (int32_t copy = 0; copy < 32; ++copy) {
      for (int32_t osc = 0; osc < 3; ++osc) {
        state = state * 214013u + 2531011u;
        const double expected = static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
        ASSERT_EQ(synth->voice(voice).phase(osc, copy), expected) << voice << "," << copy;
      }
    }
  }
  // 77 -> 19010012 -> draw 290: a phase that float rounding would change.
  EXPECT_EQ(synth->voice(0).phase(0, 0), 290.0 / 32767.0);
  EXPECT_NE(synth->voice(0).phase(0, 0), static_cast<double>(static_cast<float>(290.0 / 32767.0)));
  EXPECT_TRUE(synth->voice(0).isIdle());
  EXPECT_TRUE(synth->voice(0).amplitudeEnvelope().finished());
}

TEST_F(SynthTest, IncrementFollowsNoteAndTranspose) {
  const NoteFrequencies table;
  struct Case {
    uint8_t note, transpose, expectedIndex;
  };
  const Case cases[] = {
      {0x41, 128, 0x41},  // 261.63 Hz
      {0x4A, 128, 0x4A},  // 440 Hz
      {0x41, 140, 0x51},  // an octave up
      {0x41, 127, 0x3C},  // below the octave's first semitone: the last of the octave below
      {0x4C, 129, 0x51}, {0x01, 100, 0x00},  // below the table: held at its lowest entry
      {0xF0, 200, 0xFB},                     // above it: held at b = 191
  };
  for (const Case& c : cases) {
    SynthParams p;
    p.transposes[0] = p.transposes[1] = p.transposes[2] = c.transpose;
    auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(c.note)});
    synth->tick();
    const float expected = static_cast<float>(table[c.expectedIndex] * 0.5 / 44100.0);
    for (int32_t osc = 0; osc < 3; ++osc) {
      // Voice 1 gets the first note: voice 0 (the toggle's side) is released instead.
      EXPECT_EQ(synth->voice(1).increment(osc), expected) << std::hex << int(c.note);
    }
  }
  EXPECT_NEAR(table[0x41], 261.63, 0.005);
}

// Rising zero crossings of one channel.
int32_t risingCrossings(const std::vector<float>& samples, int32_t channel) {
  int32_t count = 0;
  for (size_t k = 2 + channel; k < samples.size(); k += 2) {
    if (samples[k - 2] < 0.0f && samples[k] >= 0.0f) ++count;
  }
  return count;
}

TEST_F(SynthTest, TriangleSoundsAnOctaveBelowTheSaw) {
  struct Case {
    uint8_t wave;
    int32_t crossings;  // 440 Hz note: oscillators run at 220 Hz, the triangle at 110 Hz
  };
  for (const Case& c : {Case{2, 220}, Case{5, 110}, Case{3, 220}, Case{1, 220}}) {
    SynthParams p;
    p.waves[0] = c.wave;
    auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x4A)});
    synth->tick();
    const int32_t crossings = risingCrossings(render(synth, 44100), 0);
    EXPECT_NEAR(crossings, c.crossings, 1) << "wave " << int(c.wave);
  }
}

TEST_F(SynthTest, SingleCopyIsCentredAndSpreadSplitsPairs) {
  struct Case {
    uint8_t unison, spread;
    bool centred;
  };
  for (const Case& c :
       {Case{1, 0, true}, Case{1, 254, true}, Case{2, 0, false}, Case{3, 0, false}}) {
    SynthParams p;
    p.unison = c.unison;
    p.spread = c.spread;
    auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41)});
    synth->tick();
    const std::vector<float> out = render(synth, 500);
    bool same = true;
    for (int32_t k = 0; k < 500; ++k) same = same && out[2 * k] == out[2 * k + 1];
    EXPECT_EQ(same, c.centred) << int(c.unison) << " copies, spread " << int(c.spread);
  }
}

TEST_F(SynthTest, FirstFrameIsTheSawOfTheDrawnPhase) {
  // One centred copy, a saw at level 254/255, the envelope at its sustain of 254/255 from the
  // first frame, no filter: out = 0.5 x (level x saw / 3) x sustain.
  SynthParams p;
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41)});
  const double phase = synth->voice(1).phase(0, 0);
  synth->tick();
  const std::vector<float> out = render(synth, 2);
  const double level =
      static_cast<float>(254 / 255.0) * static_cast<double>(static_cast<float>(254 / 255.0));
  const double saw = phase - std::floor(phase) - 0.5;
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(0.5 * level * saw / 3.0));
  EXPECT_FLOAT_EQ(out[1], out[0]);
  const double next = phase + synth->voice(1).increment(0);
  EXPECT_FLOAT_EQ(out[2], static_cast<float>(0.5 * level * (next - std::floor(next) - 0.5) / 3.0));
}

TEST_F(SynthTest, NoiseDrawsGoCopyByCopyFromTheThirdOscillatorDown) {
  // Three noise oscillators, two copies, only one oscillator audible per case: the output
  // shows which of the six draws of a frame that oscillator takes.
  struct Case {
    int32_t audible;    // oscillator 0, 1 or 2
    int32_t drawIndex;  // its draw for copy 0 within the frame's six
  };
  for (const Case& c : {Case{2, 0}, Case{1, 1}, Case{0, 2}}) {
    SynthParams p;
    p.unison = 2;
    p.spread = 0;  // copy 0 fully right, copy 1 fully left
    for (int32_t osc = 0; osc < 3; ++osc) {
      p.waves[osc] = 4;
      p.levels[osc] = osc == c.audible ? 254 : 0;
    }
    auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41)});
    synth->tick();
    setRandomSeed(1234);
    const std::vector<float> out = render(synth, 3);
    setRandomSeed(1234);
    const double level = static_cast<float>(254 / 255.0);
    const double sustain = static_cast<float>(254 / 255.0);
    for (int32_t k = 0; k < 3; ++k) {
      double draws[6];
      for (double& d : draws) d = nextRandom() / 16383.5 - 1.0;
      const double rightCopy = level * draws[c.drawIndex] / 3.0;
      const double leftCopy = level * draws[c.drawIndex + 3] / 3.0;
      EXPECT_FLOAT_EQ(out[2 * k + 1], static_cast<float>(sustain * rightCopy / 2.0)) << k;
      EXPECT_FLOAT_EQ(out[2 * k], static_cast<float>(leftCopy / 2.0 * sustain)) << k;
    }
  }
}

TEST_F(SynthTest, EnvelopeCorners) {
  struct Case {
    const char* name;
    SynthEnvelope envelope;
    std::vector<float> levels;
    bool finishedAfter;
  };
  auto make = [](int32_t a, int32_t d, float s, int32_t h, int32_t r) {
    SynthEnvelope e{a, d, h, r, s, 0.0f, 0, false};
    return e;
  };
  const Case cases[] = {
      {"attack 0 starts in the decay",
       make(0, 4, 0.5f, 10, 4),
       {1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f},
       false},
      {"decay 0 goes to sustain", make(2, 0, 0.4f, 10, 4), {0.0f, 0.5f, 0.4f, 0.4f}, false},
      {"hold 0 releases after the decay",
       make(0, 0, 0.6f, 0, 4),
       {0.6f, 0.6f, 0.45f, 0.3f, 0.15f, 0.0f, 0.0f},
       true},
      {"hold ends the sustain",
       make(1, 1, 0.5f, 2, 2),
       {0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f},
       true},
      {"release 0 ends at once", make(0, 0, 0.6f, 0, 0), {0.6f, 0.0f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    SynthEnvelope e = c.envelope;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_FLOAT_EQ(e.step(), c.levels[i]) << c.name << " step " << i;
    }
    EXPECT_EQ(e.finished(), c.finishedAfter) << c.name;
  }
}

TEST_F(SynthTest, ReleaseIsNotRestartedWhileRunning) {
  SynthEnvelope e{0, 0, 100, 10, 0.8f, 0.0f, 0, false};
  e.step();
  e.startRelease();
  EXPECT_FLOAT_EQ(e.step(), 0.8f);
  EXPECT_FLOAT_EQ(e.step(), 0.72f);
  e.startRelease();  // ignored
  EXPECT_FLOAT_EQ(e.step(), 0.64f);
}

TEST_F(SynthTest, NotesAlternateVoicesWithoutGlide) {
  SynthParams p;
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41), noteOnly(0x45), noteOnly(0)});
  synth->tick();
  render(synth, 100);
  EXPECT_FALSE(synth->voice(1).isIdle());
  synth->tick();
  render(synth, 100);
  // The first note is released, not cut: its voice still sounds through the release.
  EXPECT_TRUE(synth->voice(1).amplitudeEnvelope().released);
  EXPECT_FALSE(synth->voice(1).amplitudeEnvelope().finished());
  EXPECT_FALSE(synth->voice(0).amplitudeEnvelope().released);
  EXPECT_FALSE(synth->voice(0).isIdle());
  // Its release (10 x 441 frames) ends; the voice goes idle from the next block on.
  synth->tick();
  render(synth, 4900);
  render(synth, 1);
  EXPECT_TRUE(synth->voice(1).isIdle());
  EXPECT_FALSE(synth->voice(0).isIdle());
}

TEST_F(SynthTest, GlideSlidesTheSoundingVoice) {
  SynthParams p;
  p.glide = 20;  // 10,200 samples
  const NoteFrequencies table;
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41), noteOnly(0x4A)});
  synth->tick();
  render(synth, 4900);
  const SynthVoice& voice = synth->voice(0);
  const double from = voice.increment(0);
  synth->tick();
  EXPECT_EQ(voice.glideCount(), 10200);
  const double to = table[0x4A] * 0.5 / 44100.0;
  // The increments are floats, so the 10,200 additions drift by up to about 1e-6.
  render(synth, 5100);
  EXPECT_NEAR(voice.increment(0), (from + to) / 2, 2e-6);
  render(synth, 4900);
  EXPECT_EQ(voice.glideCount(), 200);
  render(synth, 200);
  EXPECT_EQ(voice.glideCount(), 0);
  const double reached = voice.increment(0);
  EXPECT_NEAR(reached, to, 2e-6);
  render(synth, 100);
  EXPECT_EQ(voice.increment(0), reached);  // the glide has ended
  EXPECT_TRUE(synth->voice(1).isIdle());
}

TEST_F(SynthTest, GlideRestartsTheHold) {
  SynthParams p;
  p.glide = 1;
  p.amp[3] = 1;  // hold 4410 frames
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41), noteOnly(0x43)});
  synth->tick();
  render(synth, 3000);
  EXPECT_EQ(synth->voice(0).amplitudeEnvelope().position, 3000);
  synth->tick();
  EXPECT_EQ(synth->voice(0).amplitudeEnvelope().position, 0);  // attack + decay = 0
  render(synth, 3000);
  EXPECT_FALSE(synth->voice(0).amplitudeEnvelope().released);
}

// Output of a low-pass voice whose cutoff sum is set by the filter-envelope amount byte.
std::vector<float> filtered(uint8_t cutoffByte, uint8_t amountByte, uint8_t lfoAmountByte) {
  setRandomSeed(5);
  SynthParams p;
  p.filterMode = 1;
  p.cutoff = cutoffByte;
  p.filterAmount = amountByte;
  p.lfoAmount = lfoAmountByte;
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{p.row(0x41)});
  synth->tick();
  return render(synth, 300);
}

TEST_F(SynthTest, CutoffSumIsClampedTo10Through22000Hz) {
  // Filter envelope at full level: sum = amount + cutoff + LFO amount x 0.5.
  // 254 amount = +21963.5; cutoff 254 = 21877; LFO amount 128 = +43 at the LFO's midpoint.
  EXPECT_EQ(filtered(254, 254, 128), filtered(200, 254, 128));  // both far above 22000
  EXPECT_EQ(filtered(0, 0, 0), filtered(10, 0, 0));             // both below 10 Hz
  EXPECT_NE(filtered(100, 128, 128), filtered(110, 128, 128));  // in range: the cutoff counts
}

// A Q byte of 0 would make every biquad mode output NaN; it plays as the smallest usable Q, byte 1,
// across the whole cutoff range.
TEST_F(SynthTest, FilterQByteZeroStaysFiniteAndActsAsByteOne) {
  for (uint8_t mode = 1; mode <= 6; ++mode) {
    for (uint8_t cutoff : {0, 1, 60, 128, 200, 254}) {
      auto renderWithQ = [&](uint8_t q) {
        setRandomSeed(5);
        SynthParams params;
        params.filterMode = mode;
        params.cutoff = cutoff;
        params.filterQ = q;
        auto* synth = makeTestDevice<SynthDevice>(20, Rows{params.row(0x41)});
        synth->tick();
        return render(synth, 2000);
      };
      const std::vector<float> zero = renderWithQ(0);
      for (float v : zero) ASSERT_TRUE(std::isfinite(v)) << int(mode) << "," << int(cutoff);
      EXPECT_EQ(zero, renderWithQ(1)) << int(mode) << "," << int(cutoff);
    }
  }
}

// The device renders several voices chunk by chunk, two voices' filters in one loop; that must
// give exactly what rendering the voices one after the other gives. The reference renders copies
// of the voices, taken after the notes started, one by one.
TEST_F(SynthTest, VoicesRenderedTogetherMatchVoicesRenderedAlone) {
  struct Case {
    const char* name;
    uint8_t waves[3];
    uint8_t filterMode;
  };
  const Case cases[] = {
      {"filtered sine and saw", {1, 2, 0}, 1},
      {"band pass", {1, 5, 3}, 4},
      {"noise keeps voice order", {1, 4, 0}, 1},
      {"unfiltered", {1, 2, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthParams p;
    p.unison = 3;
    p.detune = 40;
    for (int i = 0; i < 3; ++i) {
      p.waves[i] = c.waves[i];
      p.levels[i] = 200;
    }
    p.filterMode = c.filterMode;
    p.cutoff = 90;
    p.filter[1] = 3;  // a decaying filter envelope and an LFO move the cutoff every frame
    p.filter[2] = 100;
    p.filterAmount = 200;
    p.lfoRate = 60;
    p.lfoAmount = 90;
    std::vector<uint8_t> row = p.row(0x41);
    // Five channels: five voices sound, so two pairs (the second adding onto the first's sum,
    // where the order of the additions shows) and one voice alone.
    for (const uint8_t note : {0x45, 0x48, 0x51, 0x37}) row.push_back(note);
    auto* synth = makeTestDevice<SynthDevice>(20, Rows{row}, 5);
    synth->tick();
    std::vector<SynthVoice> alone;
    for (int32_t v = 0; v < 10; ++v) alone.push_back(synth->voice(v));
    for (int32_t block = 0; block < 3; ++block) {
      const int32_t frames = block == 1 ? 77 : 700;  // whole chunks, a short one and a tail
      setRandomSeed(9 + block);
      const std::vector<float> together = render(synth, frames);
      setRandomSeed(9 + block);
      std::vector<float> expected(2 * static_cast<size_t>(frames), 0.0f);
      for (SynthVoice& voice : alone) voice.render(expected.data(), frames, 1.0f);
      ASSERT_EQ(together, expected) << "block " << block;
    }
  }
}

TEST_F(SynthTest, InstrumentIgnoresRoutedInputAndIdleDeviceIsSilent) {
  auto* synth = makeTestDevice<SynthDevice>(20, Rows{SynthParams{}.row(0)});
  synth->tick();
  for (float v : render(synth, 100)) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace ruvo
