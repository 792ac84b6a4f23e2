// The monophonic synthesizer: the silent start, the 60-frame attack, the 600-frame fade of a
// replaced or released note, and the cutoff limit.
#include "devices/mono_synth_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "device_fixture.h"
#include "devices/dsp.h"
#include "music/tables.h"
#include "runtime/math.h"

namespace ruvo {
namespace {

using test::makeTestDevice;
using test::Open;
using test::Rows;

constexpr uint8_t K = 255;

class MonoSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (noiseTable == nullptr) buildEngineTables();
  }
};

// A saw on oscillator 1 at level 254, oscillator 2 silent, no filter.
std::vector<uint8_t> sawRow(uint8_t note, uint8_t filterMode = 0, uint8_t cutoff = 0,
                            uint8_t depth = 0) {
  return {2, 0, 254, 0, 128, filterMode, cutoff, 128, 10, depth, note};
}
std::vector<uint8_t> noteRow(uint8_t note) {
  std::vector<uint8_t> row(10, K);
  row.push_back(note);
  return row;
}

std::vector<float> render(Device* device, int32_t frames) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 0.5f);  // routed input is discarded
  EXPECT_EQ(device->render(out.data(), frames, 1.0f), 1);
  return out;
}

TEST_F(MonoSynthTest, SilentUntilTheFirstNoteAndTheFirstFrameOfANoteIsSilent) {
  auto* synth = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0), noteRow(0x41)});
  EXPECT_EQ(synth->pendingNote(), NOTE_OFF);
  synth->tick();
  for (float v : render(synth, 500)) ASSERT_EQ(v, 0.0f);
  synth->tick();
  const std::vector<float> out = render(synth, 200);
  // Oscillator 1 alone, ramped over 60 frames; the phase steps by half the note's frequency.
  const double frequency = static_cast<float>(noteFrequency(0x41));  // the table holds floats
  const double increment = static_cast<float>(frequency * 0.5 / 44100.0);
  const double level = 254.0 / 255.0;
  for (int32_t k = 0; k < 200; ++k) {
    const double phase = k * increment;
    const float s1 =
        static_cast<float>(waveLookup(2, static_cast<float>(phase)) * static_cast<float>(level));
    float s = static_cast<float>(s1 * 0.5);
    if (k < 60) s = static_cast<float>(static_cast<double>(s) * k / 60.0);
    ASSERT_EQ(out[2 * k], s) << k;
    ASSERT_EQ(out[2 * k + 1], s) << k;
  }
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(MonoSynthTest, NewNoteFadesTheOldOneOverSixHundredFrames) {
  // Reference: note A alone, and note B alone from its start.
  auto* aloneA = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x41)});
  aloneA->tick();
  const std::vector<float> a = render(aloneA, 800);
  auto* aloneB = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x48)});
  aloneB->tick();
  const std::vector<float> b = render(aloneB, 700);

  auto* synth = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x41), noteRow(0x48)});
  synth->tick();
  render(synth, 100);
  synth->tick();
  const std::vector<float> both = render(synth, 700);
  EXPECT_EQ(synth->fading().increment1, aloneA->current().increment1);  // keeps its pitch
  for (int32_t k = 0; k < 700; ++k) {
    const double faded = k < 600 ? a[2 * (100 + k)] * ((600.0 - k) / 600.0) : 0.0;
    ASSERT_NEAR(both[2 * k] - b[2 * k], faded, 2e-7) << k;
  }
  EXPECT_EQ(both[0] - b[0], a[200]);  // the first faded frame is at 600/600
}

TEST_F(MonoSynthTest, NoteDuringAFadeCutsTheFadeOff) {
  auto* aloneB = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x48)});
  aloneB->tick();
  const std::vector<float> b = render(aloneB, 300);

  auto* synth =
      makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x41), noteRow(NOTE_OFF), noteRow(0x48)});
  synth->tick();
  render(synth, 100);
  synth->tick();  // release: A fades
  const std::vector<float> fading = render(synth, 100);
  EXPECT_NE(fading[2 * 50], 0.0f);
  synth->tick();  // the copy of the released (not running) voice replaces the fading A
  EXPECT_EQ(render(synth, 300), b);
}

// The detune ratio is a power rounded to float, so the second increment is
// float(float(f x float(ratio)) x 0.5 / 44100) for every detune byte.
TEST_F(MonoSynthTest, DetuneRatioIsRoundedToFloat) {
  NoteFrequencies frequencies;
  for (int32_t detune = 0; detune < 255; detune += 3) {
    for (uint8_t note : {0x21, 0x41, 0x47, 0x73}) {
      std::vector<uint8_t> row = sawRow(note);
      row[4] = static_cast<uint8_t>(detune);
      auto* synth = makeTestDevice<MonoSynthDevice>(3, Rows{row});
      synth->tick();
      render(synth, 1);
      const double ratio =
          static_cast<float>(power(1.0594631f, static_cast<float>((detune - 128) * (1.0 / 128.0))));
      const float expected =
          static_cast<float>(static_cast<float>(frequencies[note] * ratio) * 0.5 / 44100.0);
      ASSERT_EQ(synth->current().increment2, expected) << detune << " " << int(note);
    }
  }
}

TEST_F(MonoSynthTest, NoteByteZeroLeavesTheSoundingNote) {
  auto* plain = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x41)});
  plain->tick();
  render(plain, 150);
  auto* ticked = makeTestDevice<MonoSynthDevice>(3, Rows{sawRow(0x41), noteRow(0)});
  ticked->tick();
  render(ticked, 150);
  ticked->tick();
  EXPECT_EQ(render(ticked, 300), render(plain, 300));
}

TEST_F(MonoSynthTest, SweptCutoffIsLimitedTo22050Hz) {
  // Base 255 (22050.0005 Hz) with depth 255 asks for about 47,550 Hz at the sweep's start; the
  // limit makes it the same filter as depth 0. Base 200 differs.
  auto renderWith = [](uint8_t base, uint8_t depth) {
    // Keep bytes in the row, so the values set before the tick (255 among them) stay.
    auto* synth =
        makeTestDevice<Open<MonoSynthDevice>>(3, Rows{{2, 0, 254, 0, 128, 1, K, 128, 10, K, 0x41}});
    synth->parameters()[6] = base;
    synth->parameters()[9] = depth;
    synth->tick();
    return render(synth, 400);
  };
  const std::vector<float> limited = renderWith(255, 255);
  const std::vector<float> flat = renderWith(255, 0);
  EXPECT_EQ(limited, flat);
  EXPECT_NE(renderWith(200, 0), flat);
  for (float v : limited) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(MonoSynthTest, EveryFilterSettingStaysFinite) {
  for (uint8_t mode = 1; mode <= 4; ++mode) {
    for (uint8_t resonance : {0, 128, 254}) {
      for (uint8_t cutoff : {0, 100, 254}) {
        auto* synth = makeTestDevice<MonoSynthDevice>(
            3, Rows{{2, 3, 254, 254, 0, mode, cutoff, resonance, 0, 254, 0x71}});
        synth->tick();
        for (float v : render(synth, 3000)) ASSERT_TRUE(std::isfinite(v));
      }
    }
  }
}

}  // namespace
}  // namespace ruvo
