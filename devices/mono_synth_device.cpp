/*
 * Drives one monophonic note from song rows, kept as two voice copies: tick copies the parameter
 * bytes into the current voice and keeps the row's note as pending, and render starts or releases
 * that note before mixing. Starting or releasing copies the current voice into the fading slot,
 * which then plays at most its remaining fade frames on a falling ramp while the new note ramps
 * in. Derived values are refreshed from the bytes once per render, and only for the current voice.
 */
#include "devices/mono_synth_device.h"

#include <iterator>

#include "music/device_factory.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr uint8_t kSawWave = 2;
constexpr float kSemitone = 1.0594631f;
constexpr float kCutoffStep = 86.47059f;  // 22050 / 255
constexpr double kCutoffLimit = 22050.0;
constexpr uint16_t kSweepShape = 65535;

}  // namespace

// Bytes: p0, p1 waveforms; p2, p3 levels; p4 detune of oscillator 2; p5 filter output (0 = none);
// p6 base cutoff; p7 resonance; p8 sweep length; p9 sweep depth.
void MonoSynthVoice::updateFromBytes() {
  level1 = toFloat(bytes[2] / 255.0);
  level2 = toFloat(bytes[3] / 255.0);
  // The position passes 1 after bytes[8] x 44100 / 256 frames: byte 128 gives a sweep of 22050
  // frames.
  sweepRate = toFloat(256.0 / (bytes[8] * 44100.0));  // byte 0: an instant sweep (rate inf)
  // Byte 255 gives 255 x 86.47 = 22050 Hz, the cutoff limit.
  baseCutoff = toFloat(static_cast<double>(bytes[6]) * kCutoffStep);
  resonance = toFloat(bytes[7] * (1.0 / 256.0));
  // Scales the sweep curve: byte 255 gives 25500, so the sum with the base is capped in render.
  sweepDepth = toFloat(bytes[9] * 100.0);
}

void MonoSynthVoice::render(float* buffer, int32_t frames, float level) {
  const uint8_t mode = bytes[5];
  const int32_t wave1 = playableWave(bytes[0]);
  const int32_t wave2 = playableWave(bytes[1]);
  for (int32_t k = 0; k < frames; ++k) {
    const float s1 = toFloat(static_cast<double>(waveLookup(wave1, toFloat(phase1))) * level1);
    const float s2 = toFloat(static_cast<double>(waveLookup(wave2, toFloat(phase2))) * level2);
    float s = toFloat((static_cast<double>(s2) + s1) * 0.5 * level);
    // The fade falls linearly: counter 600 gives full level, 1 gives 1/600.
    if (fadeCounter != 0) {
      s = toFloat(static_cast<double>(s) * fadeCounter / kFadeFrames);
      --fadeCounter;
    }
    // A voice moved to the fading slot mid-attack keeps ramping up while it fades.
    if (attackCounter < kAttackFrames) {
      s = toFloat(static_cast<double>(s) * attackCounter / kAttackFrames);
      ++attackCounter;
    }
    // Filter mode 0 leaves the coefficients untouched; otherwise they are recomputed every frame,
    // and once the position passes 1 the cutoff stays at its base.
    if (mode != 0) {
      const double raise =
          sweepPosition <= 1.0f
              ? static_cast<double>(curveLookup(kSweepShape, sweepPosition)) * sweepDepth
              : 0.0;
      double cutoff = toFloat(baseCutoff + raise);
      if (cutoff > kCutoffLimit) cutoff = kCutoffLimit;
      setSvfCoefficients(filter, static_cast<float>(cutoff), resonance);
    }
    const float out = processSvf(filter, s, mode);
    buffer[2 * k] = toFloat(static_cast<double>(buffer[2 * k]) + out);
    buffer[2 * k + 1] = toFloat(static_cast<double>(buffer[2 * k + 1]) + out);
    sweepPosition = toFloat(static_cast<double>(sweepPosition) + sweepRate);
    phase1 += increment1;
    phase2 += increment2;
  }
}

MonoSynthDevice::MonoSynthDevice(const DeviceRecord& record) : Device(record) {
  // Wave 1 defaults to the saw before the bytes are first copied.
  params[0] = kSawWave;
  for (int32_t j = 0; j < kMonoSynthParams; ++j) current_.bytes[j] = params[j];
}

void MonoSynthDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  // Each row refreshes only the current voice's bytes; the fading voice keeps its copy.
  for (int32_t j = 0; j < kMonoSynthParams; ++j) current_.bytes[j] = params[j];
  const uint8_t note = row[kMonoSynthParams];
  // A 0 note column leaves an earlier pending note in place.
  if (note != 0) pending_ = note;
}

// The note starts here rather than at the tick: a release or a new note moves the current voice
// into the fading slot (cutting off whatever faded there).
void MonoSynthDevice::takePendingNote() {
  const uint8_t note = pending_;
  if (note == 0) return;
  pending_ = 0;
  fading_ = current_;
  // A silent current voice is copied too; render skips it because it is not running.
  fading_.fadeCounter = MonoSynthVoice::kFadeFrames;
  if (note == NOTE_OFF) {
    current_.running = 0;
    return;
  }
  MonoSynthVoice& v = current_;
  v.fadeCounter = 0;
  v.attackCounter = 0;
  v.running = 1;
  const double frequency = frequencies_[note];
  // Detune byte 128 gives ratio 1; 0 gives one semitone down; 255 gives 127/128 of a semitone up.
  const double ratio = toFloat(power(kSemitone, toFloat((v.bytes[4] - 128) * (1.0 / 128.0))));
  v.increment1 = toFloat(frequency * 0.5 / 44100.0);
  v.increment2 = toFloat(toFloat(frequency * ratio) * 0.5 / 44100.0);
  v.phase1 = 0.0;
  v.phase2 = 0.0;
  v.sweepPosition = 0.0f;
  resetSvf(v.filter);
}

int32_t MonoSynthDevice::render(float* buffer, int32_t frames, float level) {
  takePendingNote();
  current_.updateFromBytes();
  for (int32_t k = 0; k < 2 * frames; ++k) buffer[k] = 0.0f;
  if (fading_.running != 0 && fading_.fadeCounter != 0) {
    // Only while its counter runs: the fade's last frame ends the voice's sound.
    MonoSynthVoice& f = fading_;
    const int32_t count =
        static_cast<int32_t>(f.fadeCounter) < frames ? static_cast<int32_t>(f.fadeCounter) : frames;
    f.render(buffer, count, level);
  }
  if (current_.running != 0) current_.render(buffer, frames, level);
  // Reports sound even when both voices are silent.
  return 1;
}

const DeviceParam kMonoSynthNamedParams[] = {
    byteParam("wave1", 0),     byteParam("wave2", 1),     byteParam("level1", 2),
    byteParam("level2", 3),    byteParam("detune", 4),    byteParam("filter", 5),
    byteParam("cutoff", 6),    byteParam("resonance", 7), byteParam("sweeplength", 8),
    byteParam("sweepdepth", 9)};
const DeviceType kMonoSynthType = {
    3,
    "monosynth",
    "mono synth: two oscillators, swept filter, 600-frame crossfade between notes",
    singleVoiceLayout(kMonoSynthParams, 1, true),
    kMonoSynthNamedParams,
    std::size(kMonoSynthNamedParams),
    makeDevice<MonoSynthDevice>};

}  // namespace ruvo
