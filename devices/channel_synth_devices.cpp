/*
 * Renders the two channel synths. tick stores each channel's new note byte as pending, reads the
 * settings and gives each pending note to one of the channel's two voices. render reads the
 * settings again, clears the interleaved stereo buffer, mixes every flagged voice and then sets
 * each flag from whether its voice still runs. A voice sums two oscillators, passes them through
 * the optional swept filter, then through the envelope.
 */
#include "devices/channel_synth_devices.h"

#include <iterator>

#include "music/device_factory.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

// The ratio of one semitone; 12 semitones give about 2.
constexpr float kSemitone = 1.0594631f;
constexpr float kCutoffStep = 86.47059f;  // 22050 / 255
constexpr float kTwoPi = 6.2831855f;

double semitones(double count) { return toFloat(power(kSemitone, toFloat(count))); }

// The bytes from the fine tune on, shared by both types once the type-7 oscillator bytes are
// skipped: fine tune, then (detune, attack, decay, sustain, hold, release, filter output, cutoff,
// resonance, sweep length, sweep curve, sweep depth) from `rest`.
void readCommon(const uint8_t* p, const uint8_t* rest, ChannelSynthSettings& s) {
  // Byte 128 leaves the pitch as it is; each step is a tenth of a semitone, so 138 raises it by
  // one.
  s.pitchFactor = semitones((p[0] - 128) / 10.0);
  // Detune spans about one semitone each way: 192 gives +0.5.
  s.detuneRatio = semitones((rest[0] - 128) * (1.0 / 128.0));
  // Attack, decay and release steps are 441 frames, 10 ms at the 44100 frames per second used
  // here; hold steps are 100 ms.
  s.attack = rest[1] * 441u;
  s.decay = rest[2] * 441u;
  s.sustain = toFloat(rest[3] * (1.0 / 256.0));
  s.hold = rest[4] * 4410u;
  s.release = rest[5] * 441u;
  s.filterMode = rest[6];
  s.baseCutoff = toFloat(static_cast<double>(rest[7]) * kCutoffStep);
  s.resonance = toFloat(rest[8] * (1.0 / 256.0));
  // The sweep lasts byte * 44100 / 256 frames, until its position passes 1: 255 gives about a
  // second.
  s.sweepRate = toFloat(256.0 / (rest[9] * 44100.0));  // byte 0: an instant sweep (rate inf)
  s.sweepShape = static_cast<uint16_t>(rest[10] * 255);
  s.sweepDepth = toFloat(rest[11] * 100.0);
}

}  // namespace

// Frequency 0 makes the first step compute the band-limit values. Feedback comes to about
// -0.99937, so the output keeps nearly all of its previous value.
void BlitSawOscillator::init() {
  phase = frequency = period = x1 = y1 = 0.0f;
  a = 0.5f;
  const double k = arcTangent(0.00031415926);
  feedback = toFloat(-(1.0 - k) / (1.0 + k));
  gain = 0.5f;
}

float BlitSawOscillator::step(float x) {
  bool recompute = false;
  if (phase >= 1.0f) {
    phase = toFloat(static_cast<double>(phase) - 1.0);
    recompute = true;
  } else if (frequency == 0.0f) {
    recompute = true;
  }
  if (recompute) {
    // With x = 0.01 cycles per frame: period 100, half 50, N = 51 harmonics, r = 0.5^(1/50) ≈
    // 0.986, so the harmonic at half the sample rate has amplitude a = 0.5.
    frequency = x;
    period = toFloat(1.0 / frequency);
    const float half = toFloat(period * 0.5);
    partials = toFloat(floorValue(half) + 1.0);
    decay = toFloat(power(a, toFloat(1.0 / half)));
    decayPowN = toFloat(power(decay, partials));
  }
  const double r = decay;
  const double rN = decayPowN;
  const float theta = toFloat(static_cast<double>(phase) * kTwoPi);
  const float u = toFloat(static_cast<double>(partials) * theta);
  const double c1 = toFloat(cosine(theta));
  const double cu = toFloat(cosine(u));
  const double cuLess = toFloat(cosine(toFloat(static_cast<double>(u) - theta)));
  const float num = toFloat((1.0 - rN * cu) - r * (c1 - rN * cuLess));
  phase = toFloat(static_cast<double>(phase) + frequency);
  // Numerator over this denominator is the closed-form sum of r^k cos(k theta) for k below N. The
  // period scales it to unit area per cycle, and subtracting the frequency removes its average so
  // the integration does not drift.
  const float den = toFloat((r * (r - 2.0 * c1) + 1.0) * period);
  const float p = toFloat(static_cast<double>(num) / den - frequency);
  const float out =
      toFloat((static_cast<double>(x1) + p) * gain - static_cast<double>(feedback) * y1);
  x1 = p;
  y1 = out;
  return out;
}

// The saws are not reset: they run on into the new note and take its frequency at their next wrap.
// Only the second oscillator is detuned, by the ratio in force now.
void ChannelSynthVoice::start(float frequency, const ChannelSynthSettings& s) {
  releaseCounter = attackCounter = decayCounter = holdCounter = 0;
  running = 1;
  increment1 = toFloat(static_cast<double>(frequency) * 0.5 / 44100.0);
  increment2 = toFloat(toFloat(frequency * s.detuneRatio) * 0.5 / 44100.0);
  phase1 = phase2 = sweepPosition = envelopeLevel = 0.0f;
  resetSvf(filter);
}

void ChannelSynthVoice::release(const ChannelSynthSettings& s) {
  if (releaseCounter == 0) releaseCounter = s.release;
}

bool ChannelSynthVoice::envelope(const ChannelSynthSettings& s, double& y) {
  if (releaseCounter != 0) {
    // The envelope level stays frozen where the release began. A release length changed to 0
    // meanwhile would divide by zero: the remaining frames then keep the frozen level.
    const double g = s.release != 0 ? static_cast<double>(releaseCounter) / s.release : 1.0;
    // With release R the gain falls R/R, (R-1)/R, ... 2/R over R-1 frames; the frame that brings
    // the counter to 0 stops the voice and sounds nothing.
    --releaseCounter;
    if (releaseCounter == 0) {
      running = 0;
      return false;
    }
    y = toFloat(y * envelopeLevel * g);
    return true;
  }
  double t;
  // With attack A, t climbs 0, 1/A, ... (A-1)/A; decay then falls from 1 toward sustain. A stage
  // of length 0 is skipped.
  if (attackCounter < s.attack) {
    t = static_cast<double>(attackCounter) / s.attack;
    ++attackCounter;
  } else if (decayCounter < s.decay) {
    t = s.sustain + (1.0 - s.sustain) * (1.0 - static_cast<double>(decayCounter) / s.decay);
    ++decayCounter;
  } else {
    t = s.sustain;
    // Sustain lasts hold + 2 frames: the frame that finds the counter past hold still sounds at
    // sustain while it starts the release. With a release length of 0 no release starts and the
    // voice stays at sustain.
    if (holdCounter > s.hold) {
      releaseCounter = s.release;
    } else {
      ++holdCounter;
    }
  }
  envelopeLevel = toFloat(t);
  y = toFloat(static_cast<double>(envelopeLevel) * y);
  return true;
}

void ChannelSynthVoice::render(ChannelSynthKind kind, const ChannelSynthSettings& s, float* buffer,
                               int32_t frames, float level) {
  const double step1 = increment1 * s.pitchFactor;
  const double step2 = increment2 * s.pitchFactor;
  for (int32_t k = 0; k < frames; ++k) {
    double y;
    if (kind == ChannelSynthKind::kTables) {
      const float v2 = toFloat(waveLookup(s.wave2, phase2) * s.level2);
      const float v1 = toFloat(waveLookup(s.wave1, phase1) * s.level1);
      y = toFloat((static_cast<double>(v2) + v1) * 0.5 * level);
    } else {
      const float o1 = saws[0].step(toFloat(step1));
      const float o2 = saws[1].step(toFloat(step2));
      y = toFloat(level * (static_cast<double>(o2) + o1) * 0.5);
    }
    if (s.filterMode != 0) {
      // The sweep raises the cutoff by curve value times depth until its position passes 1. With
      // sweep length 0 the rate is infinite, so only the first frame is raised.
      const double raise =
          sweepPosition <= 1.0f
              ? static_cast<double>(curveLookup(s.sweepShape, sweepPosition)) * s.sweepDepth
              : 0.0;
      setSvfCoefficients(filter, toFloat(raise + s.baseCutoff), s.resonance);
      y = processSvf(filter, static_cast<float>(y), s.filterMode);
    }
    if (!envelope(s, y)) return;  // the release ended: silent for the rest of the block
    buffer[2 * k] = toFloat(buffer[2 * k] + y);
    buffer[2 * k + 1] = toFloat(buffer[2 * k + 1] + y);
    sweepPosition = toFloat(static_cast<double>(sweepPosition) + s.sweepRate);
    phase1 = toFloat(phase1 + step1);
    if (phase1 > 1.0f) phase1 = toFloat(phase1 - 1.0);
    phase2 = toFloat(phase2 + step2);
    if (phase2 > 1.0f) phase2 = toFloat(phase2 - 1.0);
  }
}

// Each saw needs init: zeroed voices would leave its a, gain and feedback at 0, and start does not
// touch the saws.
ChannelSynthDevice::ChannelSynthDevice(const DeviceRecord& record, ChannelSynthKind kind)
    : Device(record), kind_(kind) {
  for (ChannelSynthVoice& v : voices_) {
    v.saws[0].init();
    v.saws[1].init();
  }
}

void ChannelSynthDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  const uint8_t* notes = row + paramCount;
  for (int32_t i = 0; i < channelCount && i < kMaxChannels; ++i) {
    if (notes[i * perChannelColumns] != 0) pending_[i] = notes[i * perChannelColumns];
  }
  readSettings(settings_);  // a note takes the detune of its own row
  for (int32_t i = 0; i < channelCount && i < kMaxChannels; ++i) dispatch(i);
}

// Which voice takes a note follows the running flags of the channel's two voices.
void ChannelSynthDevice::dispatch(int32_t channel) {
  const uint8_t note = pending_[channel];
  if (note == 0) return;
  ChannelSynthVoice& first = voices_[2 * channel];
  ChannelSynthVoice& second = voices_[2 * channel + 1];
  uint8_t& f0 = flags_[2 * channel];
  uint8_t& f1 = flags_[2 * channel + 1];
  if (note == NOTE_OFF) {  // stays pending: offered again at every row until a note arrives
    if (f0) first.release(settings_);
    if (f1) second.release(settings_);
    return;
  }
  const float frequency = frequencies_[note];
  // With both voices free, notes A, B and C arrive in turn. A starts the first voice; B releases
  // the first and starts the second; C finds the first still flagged while releasing, so that
  // release runs on and the second restarts with C, cutting B off. Flags are cleared only by
  // render once a voice stops.
  if (!f0) {
    first.start(frequency, settings_);
    if (f1) second.release(settings_);
    f0 = 1;
  } else {
    first.release(settings_);
    second.start(frequency, settings_);
    f1 = 1;
  }
  pending_[channel] = 0;
}

// Returns 1 when any voice was flagged, even one whose release ended in this block, and 0 for a
// silent block.
int32_t ChannelSynthDevice::render(float* buffer, int32_t frames, float level) {
  readSettings(settings_);
  for (int32_t k = 0; k < 2 * frames; ++k) buffer[k] = 0.0f;
  int32_t rendered = 0;
  for (int32_t j = 0; j < 2 * channelCount && j < kVoices; ++j) {
    if (flags_[j]) {
      voices_[j].render(kind_, settings_, buffer, frames, level);
      rendered = 1;
    }
    // A voice that stopped in this block loses its flag, freeing it for the next dispatch.
    flags_[j] = static_cast<uint8_t>(voices_[j].running != 0);
  }
  return rendered;
}

void PolySynthDevice::readSettings(ChannelSynthSettings& s) const {
  const uint8_t* p = params;
  s.wave1 = playableWave(p[1]);
  s.wave2 = playableWave(p[2]);
  s.level1 = toFloat(p[3] / 255.0);
  s.level2 = toFloat(p[4] / 255.0);
  readCommon(p, p + 5, s);
}

// Wave and level fields stay as they were; the saw kind never reads them.
void SawSynthDevice::readSettings(ChannelSynthSettings& s) const {
  readCommon(params, params + 1, s);
}

// Both types share the bytes from the fine tune on (see readCommon); type 7 has its oscillator
// bytes after the fine tune.
const DeviceParam kPolySynthParams[] = {
    byteParam("finetune", 0),    byteParam("wave1", 1),      byteParam("wave2", 2),
    byteParam("level1", 3),      byteParam("level2", 4),     byteParam("detune", 5),
    byteParam("attack", 6),      byteParam("decay", 7),      byteParam("sustain", 8),
    byteParam("hold", 9),        byteParam("release", 10),   byteParam("filter", 11),
    byteParam("cutoff", 12),     byteParam("resonance", 13), byteParam("sweeplength", 14),
    byteParam("sweepcurve", 15), byteParam("sweepdepth", 16)};
// Positions match SawSynthDevice::readSettings: fine tune at 0, the shared tail from 1.
const DeviceParam kSawSynthParams[] = {
    byteParam("finetune", 0),   byteParam("detune", 1),       byteParam("attack", 2),
    byteParam("decay", 3),      byteParam("sustain", 4),      byteParam("hold", 5),
    byteParam("release", 6),    byteParam("filter", 7),       byteParam("cutoff", 8),
    byteParam("resonance", 9),  byteParam("sweeplength", 10), byteParam("sweepcurve", 11),
    byteParam("sweepdepth", 12)};

// channelsLayout's first argument equals the number of parameter bytes above: 17 here, 13 for the
// saw synth.
const DeviceType kPolySynthType = {7,
                                   "polysynth",
                                   "poly synth: two table oscillators, 1-10 channels",
                                   channelsLayout(17, 1),
                                   kPolySynthParams,
                                   std::size(kPolySynthParams),
                                   makeDevice<PolySynthDevice>};
const DeviceType kSawSynthType = {17,
                                  "sawsynth",
                                  "saw synth: band-limited saws, 1-10 channels",
                                  channelsLayout(13, 1),
                                  kSawSynthParams,
                                  std::size(kSawSynthParams),
                                  makeDevice<SawSynthDevice>};

}  // namespace ruvo
