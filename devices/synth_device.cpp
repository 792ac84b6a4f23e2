#include "devices/synth_device.h"

#include <climits>
#include <initializer_list>

#include "runtime/math.h"
#include "runtime/random.h"

namespace ruvo {

namespace {

constexpr int32_t kNoteColumn = SynthDevice::kParamCount;
constexpr double kTwoPiApprox = static_cast<double>(3.14f) * 2.0;

double byteUnit(uint8_t p) { return p / 255.0; }

// floor(x) for the phases, which are never negative: there it is the truncation, identical to
// the runtime's floor (exact below 2^30), without its call.
inline double floorOfPhase(double x) {
  return x >= 0.0 && x < 1e15 ? static_cast<double>(static_cast<int64_t>(x)) : floorValue(x);
}

// The remainder of x by 2 with the dividend's sign: for a non-negative x, x - 2 trunc(x / 2) is
// exact (both terms are close multiples of x's last bit), so it equals the runtime's remainder.
inline double remainderOfTwo(double x) {
  return x >= 0.0 && x < 1e15 ? x - 2.0 * static_cast<double>(static_cast<int64_t>(x * 0.5))
                              : remainder(x, 2.0);
}

// Oscillator shapes as functions of a phase in cycles. The triangle has a period of two cycles,
// so at the same increment it sounds an octave below the others.
inline double oscillator(int32_t wave, double x) {
  switch (wave) {
    case 1:
      return sine(static_cast<double>(static_cast<float>(x)) * kTwoPiApprox);
    case 2:
      return (x - floorOfPhase(x)) - 0.5;
    case 3:
      return x - floorOfPhase(x) < 0.5 ? 1.0 : -1.0;
    case 4:
      return nextRandom() / 16383.5 - 1.0;
    case 5: {
      const double a = remainderOfTwo(x);
      return 2.0 * ((a > 1.0 ? 2.0 - a : a) - 0.5);
    }
    default:
      return 0.0;
  }
}

// Phases below 2^31 truncate through 32-bit integers, which the vector unit converts in one
// step; the value is the same as the 64-bit truncation.
constexpr double kSmallPhaseLimit = 2147483648.0;
inline bool isSmallPhase(double x) { return (x >= 0.0) & (x < kSmallPhaseLimit); }

// One oscillator over a chunk: out[k] = oscillator(wave, phases[k]). With `small`, every phase is
// in [0, 2^31), so the shapes can use the loops below, which the compiler vectorises. The noise
// wave is not handled here: its draws must follow the frame-by-frame order.
void evaluateWave(int32_t wave, const double* phases, int32_t count, bool small, double* out) {
  switch (wave) {
    case 1:
      for (int32_t k = 0; k < count; ++k) out[k] = oscillator(1, phases[k]);
      return;
    case 2:
      if (!small) break;
      for (int32_t k = 0; k < count; ++k) {
        const double x = phases[k];
        out[k] = (x - static_cast<double>(static_cast<int32_t>(x))) - 0.5;
      }
      return;
    case 3:
      if (!small) break;
      for (int32_t k = 0; k < count; ++k) {
        const double x = phases[k];
        out[k] = x - static_cast<double>(static_cast<int32_t>(x)) < 0.5 ? 1.0 : -1.0;
      }
      return;
    case 5:
      if (!small) break;
      for (int32_t k = 0; k < count; ++k) {
        const double x = phases[k];
        const double a = x - 2.0 * static_cast<double>(static_cast<int32_t>(x * 0.5));
        out[k] = 2.0 * ((a > 1.0 ? 2.0 - a : a) - 0.5);
      }
      return;
    default:
      break;
  }
  for (int32_t k = 0; k < count; ++k) out[k] = oscillator(wave, phases[k]);
}

}  // namespace

void SynthEnvelope::makeFinished() {
  released = true;
  position = INT_MAX;
}

void SynthEnvelope::restart() {
  position = 0;
  released = false;
}

void SynthEnvelope::startRelease() {
  if (released) return;
  position = 0;
  released = true;
}

void SynthVoice::init(const NoteFrequencies* frequencies) {
  frequencies_ = frequencies;
  amplitude_.makeFinished();
  filter_.makeFinished();
  idle_ = true;
  lfoPhase_ = 0.0;
  for (int32_t copy = 0; copy < kMaxUnison; ++copy) {
    for (int32_t osc = 0; osc < 3; ++osc) phases_[osc][copy] = randomUnit();
  }
}

void SynthVoice::updateSettings(const uint8_t* p) {
  SynthSettings& s = settings_;
  // Only 1-32 copies exist; 0 would divide the mix by zero and more would run past the phases.
  s.unison = clampInt(p[0], 1, kMaxUnison);
  for (int32_t osc = 0; osc < 3; ++osc) {
    s.waves[osc] = p[1 + 3 * osc];
    s.levels[osc] = toFloat(byteUnit(p[2 + 3 * osc]));
    s.transposes[osc] = p[3 + 3 * osc] - 128;
  }
  s.detune = toFloat(byteUnit(p[10]) * 0.0002);
  s.filterMode = p[11];
  s.cutoff = toFloat(byteUnit(p[12]) * byteUnit(p[12]) * 22050.0);
  s.filterQ = toFloat(byteUnit(p[13]) * 10.0);
  amplitude_.attack = p[14] * 441;
  amplitude_.decay = p[15] * 441;
  amplitude_.sustain = toFloat(byteUnit(p[16]));
  amplitude_.hold = p[17] * 4410;
  amplitude_.release = p[18] * 441;
  filter_.attack = p[19] * 441;
  filter_.decay = p[20] * 441;
  filter_.sustain = toFloat(byteUnit(p[21]));
  filter_.hold = p[22] * 4410;
  filter_.release = p[23] * 441;
  s.filterEnvelopeAmount = toFloat(byteUnit(p[24]) * 44100.0 - 22050.0);
  s.lfoIncrement = byteUnit(p[25]) / 44100.0 * 32.0;
  s.lfoAmount = toFloat(byteUnit(p[26]) * 44100.0 - 22050.0);
  s.glideSamples = p[27] * 510;
  s.spread = toFloat(byteUnit(p[28]));
}

double SynthVoice::targetIncrement(uint8_t note, int32_t oscillator) const {
  int32_t b = 12 * (note >> 4) + (note & 15) + settings_.transposes[oscillator];
  // Outside 0..191 the index would leave the 255-entry table; hold the pitch at the range's ends.
  b = clampInt(b, 0, 191);
  const uint8_t index = static_cast<uint8_t>(b % 12 + 16 * (b / 12));
  return (*frequencies_)[index] * 0.5 / 44100.0;
}

void SynthVoice::startNote(uint8_t note) {
  if (settings_.glideSamples == 0 || amplitude_.finished()) {
    leftFilter_ = Biquad{};
    rightFilter_ = Biquad{};
    designed_ = false;
    for (int32_t osc = 0; osc < 3; ++osc) {
      increments_[osc] = toFloat(targetIncrement(note, osc));
      glideSteps_[osc] = 0.0;
    }
    glideCount_ = 0;
    idle_ = false;
    amplitude_.restart();
    filter_.restart();
    return;
  }
  // Glide: slide the running oscillators to the new pitch and restart the hold.
  glideCount_ = settings_.glideSamples;
  for (int32_t osc = 0; osc < 3; ++osc) {
    glideSteps_[osc] = (targetIncrement(note, osc) - increments_[osc]) / glideCount_;
  }
  for (SynthEnvelope* envelope : {&amplitude_, &filter_}) {
    const int32_t sustainStart = envelope->attack + envelope->decay;
    if (!envelope->released && envelope->position > sustainStart) {
      envelope->position = sustainStart;
    }
  }
  idle_ = false;
}

void SynthVoice::releaseNote() {
  amplitude_.startRelease();
  filter_.startRelease();
}

// The per-copy constants of a block: stereo weights and detune offsets. Copies alternate between
// the sides (copy 0 weighted to the right) by the spread; an odd last copy sits in the centre.
void SynthVoice::prepareCopies(CopyWeights& w) const {
  const SynthSettings& s = settings_;
  const int32_t n = s.unison;
  double e = s.spread / 2.0;
  double f = 1.0 - e;
  for (int32_t j = 0; j < n; ++j) {
    if ((n & 1) != 0 && j == n - 1) e = f = 0.5;
    w.right[j] = f;
    w.left[j] = e;
    w.detune[j] = static_cast<double>(s.detune) * j / n;
    f = 1.0 - f;
    e = 1.0 - e;
  }
}

// Sums the unison copies into the two sides and advances their phases.
void SynthVoice::mixCopies(const CopyWeights& w, double& left, double& right) {
  const SynthSettings& s = settings_;
  const double level1 = s.levels[0], level2 = s.levels[1], level3 = s.levels[2];
  const double increment1 = increments_[0], increment2 = increments_[1];
  const double increment3 = increments_[2];
  for (int32_t j = 0; j < s.unison; ++j) {
    // Evaluated from the third oscillator down: the noise draws happen in this order.
    const double w3 = oscillator(s.waves[2], phases_[2][j]);
    const double w2 = oscillator(s.waves[1], phases_[1][j]);
    const double w1 = oscillator(s.waves[0], phases_[0][j]);
    const double v = (level3 * w3 + level2 * w2 + level1 * w1) / 3.0;
    const double d = w.detune[j];
    phases_[0][j] += increment1 + d;
    phases_[1][j] += increment2 + d;
    phases_[2][j] += increment3 + d;
    right += w.right[j] * v;
    left += w.left[j] * v;
  }
}

// Steps the phases of unison copy j through the chunk, recording each frame's phases;
// `incrementAt` holds each frame's increments (they move while gliding). Returns whether the
// phases all lie in [0, 2^31): with no negative step they only grow, so the first and the last
// bound them all.
bool SynthVoice::advancePhases(int32_t j, double d, int32_t count,
                               const double (*incrementAt)[kChunkFrames], bool risingOnly,
                               double (*phaseAt)[kChunkFrames]) {
  double p0 = phases_[0][j], p1 = phases_[1][j], p2 = phases_[2][j];
  const bool smallStart = isSmallPhase(p0) && isSmallPhase(p1) && isSmallPhase(p2);
  for (int32_t k = 0; k < count; ++k) {
    phaseAt[0][k] = p0;
    phaseAt[1][k] = p1;
    phaseAt[2][k] = p2;
    p0 += incrementAt[0][k] + d;
    p1 += incrementAt[1][k] + d;
    p2 += incrementAt[2][k] + d;
  }
  phases_[0][j] = p0;
  phases_[1][j] = p1;
  phases_[2][j] = p2;
  return risingOnly && d >= 0.0 && smallStart && isSmallPhase(p0) && isSmallPhase(p1) &&
         isSmallPhase(p2);
}

// Copies j and j + 1 at once: two copies' phase chains are independent, and stepping them in
// one loop lets them run side by side.
void SynthVoice::advancePhasePair(int32_t j, const CopyWeights& w, int32_t count,
                                  const double (*incrementAt)[kChunkFrames], bool risingOnly,
                                  double (*phaseAt)[kChunkFrames],
                                  double (*nextPhaseAt)[kChunkFrames], bool small[2]) {
  const double d = w.detune[j], e = w.detune[j + 1];
  double p0 = phases_[0][j], p1 = phases_[1][j], p2 = phases_[2][j];
  double q0 = phases_[0][j + 1], q1 = phases_[1][j + 1], q2 = phases_[2][j + 1];
  small[0] = isSmallPhase(p0) && isSmallPhase(p1) && isSmallPhase(p2);
  small[1] = isSmallPhase(q0) && isSmallPhase(q1) && isSmallPhase(q2);
  for (int32_t k = 0; k < count; ++k) {
    phaseAt[0][k] = p0;
    phaseAt[1][k] = p1;
    phaseAt[2][k] = p2;
    nextPhaseAt[0][k] = q0;
    nextPhaseAt[1][k] = q1;
    nextPhaseAt[2][k] = q2;
    p0 += incrementAt[0][k] + d;
    p1 += incrementAt[1][k] + d;
    p2 += incrementAt[2][k] + d;
    q0 += incrementAt[0][k] + e;
    q1 += incrementAt[1][k] + e;
    q2 += incrementAt[2][k] + e;
  }
  phases_[0][j] = p0;
  phases_[1][j] = p1;
  phases_[2][j] = p2;
  phases_[0][j + 1] = q0;
  phases_[1][j + 1] = q1;
  phases_[2][j + 1] = q2;
  small[0] = small[0] && risingOnly && d >= 0.0 && isSmallPhase(p0) && isSmallPhase(p1) &&
             isSmallPhase(p2);
  small[1] = small[1] && risingOnly && e >= 0.0 && isSmallPhase(q0) && isSmallPhase(q1) &&
             isSmallPhase(q2);
}

// Adds unison copy j, whose phases at each frame are `phaseAt`, into the sides. Each frame's
// sums take the copies in the same order as mixCopies does, so the values are identical;
// running a copy through the whole chunk turns the oscillators into loops over arrays. Not for
// the noise wave, whose draws interleave across copies.
void SynthVoice::mixCopy(const CopyWeights& w, int32_t j, int32_t count,
                         const double (*phaseAt)[kChunkFrames], bool small, double* left,
                         double* right) const {
  const SynthSettings& s = settings_;
  double waveAt[3][kChunkFrames];
  for (int32_t osc = 0; osc < 3; ++osc) {
    evaluateWave(s.waves[osc], phaseAt[osc], count, small, waveAt[osc]);
  }
  const double level1 = s.levels[0], level2 = s.levels[1], level3 = s.levels[2];
  const double toRight = w.right[j], toLeft = w.left[j];
  for (int32_t k = 0; k < count; ++k) {
    const double v = (level3 * waveAt[2][k] + level2 * waveAt[1][k] + level1 * waveAt[0][k]) / 3.0;
    right[k] += toRight * v;
    left[k] += toLeft * v;
  }
}

// Redesigns the two filters for this sample; a design equal to the last one is kept as it is.
void SynthVoice::designFilters(float cutoff) {
  const SynthSettings& s = settings_;
  if (designed_ && cutoff == designedCutoff_ && s.filterMode == designedMode_ &&
      s.filterQ == designedQ_) {
    return;
  }
  designBiquad(leftFilter_, s.filterMode, cutoff, s.filterQ);
  // Both sides share one design; copying it saves the second sine and cosine.
  rightFilter_.b0 = leftFilter_.b0;
  rightFilter_.b1 = leftFilter_.b1;
  rightFilter_.b2 = leftFilter_.b2;
  rightFilter_.a1 = leftFilter_.a1;
  rightFilter_.a2 = leftFilter_.a2;
  designed_ = true;
  designedCutoff_ = cutoff;
  designedMode_ = s.filterMode;
  designedQ_ = s.filterQ;
}

float SynthVoice::filteredCutoff(double lfo, double filterLevel) const {
  const SynthSettings& s = settings_;
  double cutoff = s.filterEnvelopeAmount * filterLevel + s.cutoff + s.lfoAmount * lfo;
  if (!(cutoff < 22000.0)) cutoff = 22000.0;
  if (!(cutoff > 10.0)) cutoff = 10.0;
  return toFloat(cutoff);
}

int32_t SynthVoice::render(float* buffer, int32_t frames, float level) {
  if (idle_) {
    skipFrames(frames);
    return 0;
  }
  if (amplitude_.finished()) {
    skipFrames(frames);
    idle_ = true;
    return 0;
  }
  CopyWeights weights;
  prepareCopies(weights);
  for (int32_t start = 0; start < frames; start += kChunkFrames) {
    const int32_t count = frames - start < kChunkFrames ? frames - start : kChunkFrames;
    renderChunk(buffer + 2 * start, count, level, weights);
  }
  return 1;
}

// One chunk of frames in passes: modulation, oscillators (copy by copy), filter designs, filter
// steps. Each pass keeps the order of its own steps, every frame's sums keep their order, and no
// pass reads what a later one writes, so the values are those of a frame-by-frame loop; the
// passes only give the processor shorter, independent chains and loops over arrays. The noise
// wave keeps the frame-by-frame mix, as its draws must interleave across copies.
void SynthVoice::renderChunk(float* buffer, int32_t count, float level, const CopyWeights& w) {
  const SynthSettings& s = settings_;
  double lfo[kChunkFrames], amp[kChunkFrames], filterLevel[kChunkFrames];
  double left[kChunkFrames], right[kChunkFrames];
  double incrementAt[3][kChunkFrames];
  // With an LFO rate of 0 the phase stands still, and so does its sine.
  double lfoSinePhase = lfoPhase_;
  double lfoSine = sine(lfoPhase_);
  for (int32_t k = 0; k < count; ++k) {
    if (lfoPhase_ != lfoSinePhase) {
      lfoSinePhase = lfoPhase_;
      lfoSine = sine(lfoPhase_);
    }
    lfo[k] = (lfoSine + 1.0) / 2.0;
    lfoPhase_ += s.lfoIncrement;
    amp[k] = amplitude_.step();
    filterLevel[k] = filter_.step();
  }
  const bool noise = s.waves[0] == 4 || s.waves[1] == 4 || s.waves[2] == 4;
  bool risingOnly = true;
  for (int32_t k = 0; k < count; ++k) {
    left[k] = right[k] = 0.0;
    if (noise) mixCopies(w, left[k], right[k]);
    for (int32_t osc = 0; osc < 3; ++osc) {
      incrementAt[osc][k] = increments_[osc];
      risingOnly &= increments_[osc] >= 0.0f;
    }
    if (glideCount_ > 0) {
      --glideCount_;
      for (int32_t osc = 0; osc < 3; ++osc) {
        increments_[osc] = toFloat(increments_[osc] + glideSteps_[osc]);
      }
    }
  }
  if (!noise) {
    double phaseAt[2][3][kChunkFrames];
    int32_t j = 0;
    for (; j + 1 < s.unison; j += 2) {
      bool small[2];
      advancePhasePair(j, w, count, incrementAt, risingOnly, phaseAt[0], phaseAt[1], small);
      mixCopy(w, j, count, phaseAt[0], small[0], left, right);
      mixCopy(w, j + 1, count, phaseAt[1], small[1], left, right);
    }
    if (j < s.unison) {
      const bool small = advancePhases(j, w.detune[j], count, incrementAt, risingOnly, phaseAt[0]);
      mixCopy(w, j, count, phaseAt[0], small, left, right);
    }
  }
  if (s.filterMode == 0) {
    for (int32_t k = 0; k < count; ++k) {
      const float leftIn = toFloat(left[k] / s.unison * amp[k]);
      const float rightIn = toFloat(amp[k] * right[k] / s.unison);
      buffer[2 * k] = toFloat(buffer[2 * k] + static_cast<double>(level) * leftIn);
      buffer[2 * k + 1] = toFloat(buffer[2 * k + 1] + static_cast<double>(level) * rightIn);
    }
    return;
  }
  // The designs first: they call the sine and cosine, and a loop without calls keeps the two
  // filters' states in registers, where each step's rounding chain is shortest.
  float designs[5][kChunkFrames];
  for (int32_t k = 0; k < count; ++k) {
    designFilters(filteredCutoff(lfo[k], filterLevel[k]));
    designs[0][k] = leftFilter_.b0;
    designs[1][k] = leftFilter_.b1;
    designs[2][k] = leftFilter_.b2;
    designs[3][k] = leftFilter_.a1;
    designs[4][k] = leftFilter_.a2;
  }
  float leftIns[kChunkFrames], rightIns[kChunkFrames];
  for (int32_t k = 0; k < count; ++k) {
    leftIns[k] = toFloat(left[k] / s.unison * amp[k]);
    rightIns[k] = toFloat(amp[k] * right[k] / s.unison);
  }
  Biquad leftFilter = leftFilter_;
  Biquad rightFilter = rightFilter_;
  for (int32_t k = 0; k < count; ++k) {
    const float leftIn = leftIns[k];
    const float rightIn = rightIns[k];
    leftFilter.b0 = rightFilter.b0 = designs[0][k];
    leftFilter.b1 = rightFilter.b1 = designs[1][k];
    leftFilter.b2 = rightFilter.b2 = designs[2][k];
    leftFilter.a1 = rightFilter.a1 = designs[3][k];
    leftFilter.a2 = rightFilter.a2 = designs[4][k];
    const float leftOut = processBiquad(leftFilter, leftIn);
    const float rightOut = processBiquad(rightFilter, rightIn);
    buffer[2 * k] = toFloat(buffer[2 * k] + static_cast<double>(level) * leftOut);
    buffer[2 * k + 1] = toFloat(buffer[2 * k + 1] + static_cast<double>(level) * rightOut);
  }
  leftFilter_ = leftFilter;
  rightFilter_ = rightFilter;
}

SynthDevice::SynthDevice(const DeviceRecord& record) : Device(record) {
  channels_.setChannelCount(channelCount);
  for (int32_t i = 0; i < 2 * channelCount; ++i) voices_[i].init(&frequencies_);
}

void SynthDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  channels_.takeRowNotes(row + kNoteColumn);
  for (int32_t i = 0; i < 2 * channelCount; ++i) voices_[i].updateSettings(params);
  channels_.dispatch([this](int32_t k) -> SynthVoice& { return voices_[k]; },
                     params[kGlideParam] != 0);
}

int32_t SynthDevice::render(float* buffer, int32_t frames, float level) {
  for (int32_t i = 0; i < 2 * frames; ++i) buffer[i] = 0.0f;
  for (int32_t i = 0; i < 2 * channelCount; ++i) voices_[i].render(buffer, frames, level);
  return channelCount > 0 ? 1 : 0;
}

}  // namespace ruvo
