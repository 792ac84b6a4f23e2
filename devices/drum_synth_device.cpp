/*
 * Synthesizes three one-shot drum sections into a mono signal. tick copies the row's non-keep
 * bytes into the parameters. render first runs takeTriggers, where a nonzero trigger byte sets
 * that section's amplitude, clears the byte, restarts its positions and computes its rates from
 * the length bytes. Each frame then sums the sections whose position is still at most 1, each
 * scaled by a curve-table envelope. After that it advances every position, sweep and phase.
 */
#include "devices/drum_synth_device.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "music/tables.h"

namespace ruvo {

namespace {

enum DrumParam : int32_t {
  kToneDepth = 0,
  kToneBase = 1,
  kToneSweepLength = 2,
  kToneSweepCurve = 3,
  kToneLength = 4,
  kToneCurve = 5,
  kSnareFrequency = 6,
  kSnareToneShare = 7,
  kSnareSweepLength = 8,
  kSnareSweepCurve = 9,
  kSnareLength = 10,
  kSnareCurve = 11,
  kHiHatLength = 12,
  kHiHatCurve = 13,
  kToneTrigger = 14,
  kSnareTrigger = 15,
  kHiHatTrigger = 16,
};

constexpr double kHzPerStep = 21.5;

// Per-frame rate of a length byte; a length of 0 gives an infinite rate (one frame of sound).
float rateOf(uint8_t length) { return toFloat(256.0 / length / 44100.0); }

// Byte 0 gives curveLookup the slow-start table alone; 255 gives 65280, weighting it almost
// entirely toward the fast-drop table.
uint16_t shapeOf(uint8_t curve) { return static_cast<uint16_t>(curve * 256); }

// Noise in -1..1 from the engine's shared noise reader.
double noiseSample() { return toFloat((nextNoise() - 0.5) * 2.0); }

}  // namespace

void DrumSynthDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  // Columns from paramCount up to 17 are copied; a KEEP_VALUE byte leaves the stored parameter as
  // it was.
  for (int32_t j = paramCount; j < kRowWidth; ++j) {
    if (row[j] != KEEP_VALUE) params[j] = row[j];
  }
}

void DrumSynthDevice::takeTriggers() {
  uint8_t* p = params;
  if (p[kToneTrigger] != 0) {
    tone_.amplitude = toFloat(p[kToneTrigger] / 255.0);
    // Clearing the byte makes the trigger fire once; it fires again only when a later row writes a
    // nonzero byte.
    p[kToneTrigger] = 0;
    tone_.phase = tone_.sweepPosition = tone_.position = 0.0f;
    // A length byte of 128 gives 2/44100 per frame, so the position passes 1 after 22050 frames.
    tone_.sweepRate = rateOf(p[kToneSweepLength]);
    tone_.rate = rateOf(p[kToneLength]);
  }
  if (p[kSnareTrigger] != 0) {
    snare_.amplitude = toFloat(p[kSnareTrigger] / 255.0);
    p[kSnareTrigger] = 0;
    snare_.phase = 0.0f;
    snare_.mix = toFloat(p[kSnareToneShare] * (1.0 / 256.0));
    snare_.sweepPosition = snare_.position = 0.0f;
    snare_.sweepRate = rateOf(p[kSnareSweepLength]);
    snare_.rate = rateOf(p[kSnareLength]);
  }
  if (p[kHiHatTrigger] != 0) {
    hiHat_.amplitude = toFloat(p[kHiHatTrigger] / 255.0);
    p[kHiHatTrigger] = 0;
    hiHat_.position = 0.0f;
    hiHat_.rate = rateOf(p[kHiHatLength]);
  }
}

int32_t DrumSynthDevice::render(float* buffer, int32_t frames, float level) {
  takeTriggers();
  const uint8_t* p = params;
  const float base = toFloat(kHzPerStep * p[kToneBase]);
  // Frequencies are 21.5 Hz per step. With tonebase 40 (860 Hz) and tonedepth 10 (215 Hz),
  // sweepDepth is 645, added times the sweep curve's value.
  const float sweepDepth = toFloat(base - static_cast<double>(toFloat(kHzPerStep * p[kToneDepth])));
  const float snareStart = toFloat(kHzPerStep * p[kSnareFrequency]);
  double toneFrequency = 0.0, snareFrequency = 0.0;
  bool sounded = false;
  for (int32_t k = 0; k < frames; ++k) {
    // k is 0 on the first frame, so both frequencies are set before use. Between grid points they
    // hold while the sweep positions keep advancing.
    if (k % kPitchGrid == 0) {
      toneFrequency =
          toFloat(base + static_cast<double>(sweepDepth) *
                             curveLookup(shapeOf(p[kToneSweepCurve]), tone_.sweepPosition));
      snareFrequency = toFloat(static_cast<double>(snareStart) *
                               curveLookup(shapeOf(p[kSnareSweepCurve]), snare_.sweepPosition));
    }
    double tone = 0.0, hiHat = 0.0, snare = 0.0;
    // A section adds sound only while its position is at most 1; past that it stays silent until
    // triggered again.
    if (tone_.position <= 1.0f) {
      tone = tone_.amplitude *
             static_cast<double>(
                 toFloat(static_cast<double>(curveLookup(shapeOf(p[kToneCurve]), tone_.position)) *
                         waveLookup(0, tone_.phase)));
      sounded = true;
    }
    if (hiHat_.position <= 1.0f) {
      const double n = noiseSample();
      hiHat =
          hiHat_.amplitude *
          static_cast<double>(toFloat(curveLookup(shapeOf(p[kHiHatCurve]), hiHat_.position) * n));
      sounded = true;
    }
    if (snare_.position <= 1.0f) {
      const double n = noiseSample();
      const double t = waveLookup(0, snare_.phase);
      // mix is snaretone/256, so 0 is pure noise and 255 almost all sine.
      const double v = toFloat((1.0 - snare_.mix) * n + snare_.mix * t);
      snare =
          snare_.amplitude *
          static_cast<double>(toFloat(curveLookup(shapeOf(p[kSnareCurve]), snare_.position) * v));
      sounded = true;
    }
    const float out = toFloat((hiHat + tone + snare) * level);
    buffer[2 * k] = out;
    buffer[2 * k + 1] = out;

    tone_.sweepPosition = toFloat(static_cast<double>(tone_.sweepPosition) + tone_.sweepRate);
    tone_.position = toFloat(static_cast<double>(tone_.position) + tone_.rate);
    // Frequency is halved before becoming the per-frame phase step: 860 Hz advances 860 × 0.5 /
    // 44100 per frame.
    tone_.phase = toFloat(tone_.phase + toneFrequency * 0.5 / 44100.0);
    snare_.sweepPosition = toFloat(static_cast<double>(snare_.sweepPosition) + snare_.sweepRate);
    snare_.position = toFloat(static_cast<double>(snare_.position) + snare_.rate);
    snare_.phase = toFloat(snare_.phase + snareFrequency * 0.5 / 44100.0);
    hiHat_.position = toFloat(static_cast<double>(hiHat_.position) + hiHat_.rate);
  }
  return sounded ? 1 : 0;
}

const DeviceParam kDrumSynthParams[] = {
    byteParam("tonedepth", 0),  byteParam("tonebase", 1),     byteParam("tonesweep", 2),
    byteParam("tonecurve", 3),  byteParam("tonelength", 4),   byteParam("tonedecay", 5),
    byteParam("snarefreq", 6),  byteParam("snaretone", 7),    byteParam("snaresweep", 8),
    byteParam("snarecurve", 9), byteParam("snarelength", 10), byteParam("snaredecay", 11),
    byteParam("hatlength", 12), byteParam("hatdecay", 13),    byteParam("kick", 14),
    byteParam("snare", 15),     byteParam("hat", 16)};

// Three one-shot sections (tone, snare, hi-hat) triggered by the last three columns.
const DeviceType kDrumSynthType = {
    1,
    "drumsynth",
    "drum synth: a swept sine, a snare of noise and sine, a hi-hat; kick, snare and hat trigger "
    "them with a velocity",
    singleVoiceLayout(14, 3, false),
    kDrumSynthParams,
    std::size(kDrumSynthParams),
    makeDevice<DrumSynthDevice>};

}  // namespace ruvo
