#include "devices/synth_device.h"

#include <climits>
#include <initializer_list>
#include <iterator>

#include "music/device_factory.h"
#include "runtime/fast_trig.h"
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
// The sine wave's argument: the phase rounded to single precision, times 2 x 3.14.
inline double sineArgument(double x) {
  return static_cast<double>(static_cast<float>(x)) * kTwoPiApprox;
}

inline double oscillator(int32_t wave, double x) {
  switch (wave) {
    case 1:
      return toFloat(fastSine(toFloat(sineArgument(x))));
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
      for (int32_t k = 0; k < count; ++k) out[k] = sineArgument(phases[k]);
      sineArray(out, count, out);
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
    // The start phase keeps the draw's full double value (randomUnit would round it to float).
    for (int32_t osc = 0; osc < 3; ++osc) phases_[osc][copy] = nextRandom() / 32767.0;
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
  // A Q of 0 makes the biquad's alpha infinite and its output NaN, which would poison everything
  // mixed after it: byte 0 plays as byte 1, the smallest usable Q.
  s.filterQ = toFloat(byteUnit(p[13] == 0 ? 1 : p[13]) * 10.0);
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

// The filter designs of a chunk's frames. A design is a function of the cutoff, the mode and the
// Q alone: while the cutoff stands still (no envelope or LFO movement) the last design is kept,
// otherwise all of the chunk's designs are made in one vectorised pass.
void SynthVoice::designChunk(const double* lfo, const double* filterLevel, int32_t count,
                             float (*designs)[kChunkFrames]) {
  const SynthSettings& s = settings_;
  float cutoffs[kChunkFrames];
  const float first = filteredCutoff(lfo[0], filterLevel[0]);
  cutoffs[0] = first;
  for (int32_t k = 1; k < count; ++k) cutoffs[k] = filteredCutoff(lfo[k], filterLevel[k]);
  // An integer flag, so that the compiler vectorises the comparisons.
  int32_t moved = 0;
  for (int32_t k = 1; k < count; ++k) moved |= cutoffs[k] != first;
  const bool steady = moved == 0;
  const bool kept = designed_ && first == designedCutoff_ && s.filterMode == designedMode_ &&
                    s.filterQ == designedQ_;
  if (steady && !kept) designBiquad(leftFilter_, s.filterMode, first, s.filterQ);
  if (steady) {
    const float coefficients[5] = {leftFilter_.b0, leftFilter_.b1, leftFilter_.b2, leftFilter_.a1,
                                   leftFilter_.a2};
    for (int32_t i = 0; i < 5; ++i) {
      for (int32_t k = 0; k < count; ++k) designs[i][k] = coefficients[i];
    }
  } else {
    designBiquads(s.filterMode, cutoffs, count, s.filterQ,
                  {designs[0], designs[1], designs[2], designs[3], designs[4]});
    const int32_t last = count - 1;
    leftFilter_.b0 = designs[0][last];
    leftFilter_.b1 = designs[1][last];
    leftFilter_.b2 = designs[2][last];
    leftFilter_.a1 = designs[3][last];
    leftFilter_.a2 = designs[4][last];
  }
  designed_ = true;
  designedCutoff_ = cutoffs[count - 1];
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

bool SynthVoice::startBlock(int32_t frames) {
  if (idle_) {
    skipFrames(frames);
    return false;
  }
  if (amplitude_.finished()) {
    skipFrames(frames);
    idle_ = true;
    return false;
  }
  prepareCopies(weights_);
  return true;
}

bool SynthVoice::pairable() const {
  const SynthSettings& s = settings_;
  return s.filterMode != 0 && s.waves[0] != 4 && s.waves[1] != 4 && s.waves[2] != 4;
}

int32_t SynthVoice::render(float* buffer, int32_t frames, float level) {
  if (!startBlock(frames)) return 0;
  for (int32_t start = 0; start < frames; start += kChunkFrames) {
    const int32_t count = frames - start < kChunkFrames ? frames - start : kChunkFrames;
    renderChunk(buffer + 2 * start, count, level);
  }
  return 1;
}

// The voice's sound before the filters, over one chunk, in passes: modulation, oscillators (copy
// by copy). Each pass keeps the order of its own steps, every frame's sums keep their order, and
// no pass reads what a later one writes, so the values are those of a frame-by-frame loop; the
// passes only give the processor shorter, independent chains and loops over arrays. The noise
// wave keeps the frame-by-frame mix, as its draws must interleave across copies.
void SynthVoice::mixChunk(int32_t count, ChunkMix& m) {
  const SynthSettings& s = settings_;
  const CopyWeights& w = weights_;
  double incrementAt[3][kChunkFrames];
  // The LFO's phases first, then their sines in one vectorised pass.
  for (int32_t k = 0; k < count; ++k) {
    m.lfo[k] = lfoPhase_;
    lfoPhase_ += s.lfoIncrement;
  }
  sineArray(m.lfo, count, m.lfo);
  for (int32_t k = 0; k < count; ++k) m.lfo[k] = (m.lfo[k] + 1.0) / 2.0;
  for (int32_t k = 0; k < count; ++k) {
    m.amp[k] = amplitude_.step();
    m.filterLevel[k] = filter_.step();
  }
  const bool noise = s.waves[0] == 4 || s.waves[1] == 4 || s.waves[2] == 4;
  bool risingOnly = true;
  if (!noise && glideCount_ == 0) {
    // Without a glide the increments stand still through the chunk.
    for (int32_t osc = 0; osc < 3; ++osc) {
      const double increment = increments_[osc];
      for (int32_t k = 0; k < count; ++k) incrementAt[osc][k] = increment;
      risingOnly &= increments_[osc] >= 0.0f;
    }
    for (int32_t k = 0; k < count; ++k) m.left[k] = m.right[k] = 0.0;
  } else {
    for (int32_t k = 0; k < count; ++k) {
      m.left[k] = m.right[k] = 0.0;
      if (noise) mixCopies(w, m.left[k], m.right[k]);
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
  }
  if (noise) return;
  double phaseAt[2][3][kChunkFrames];
  int32_t j = 0;
  for (; j + 1 < s.unison; j += 2) {
    bool small[2];
    advancePhasePair(j, w, count, incrementAt, risingOnly, phaseAt[0], phaseAt[1], small);
    mixCopy(w, j, count, phaseAt[0], small[0], m.left, m.right);
    mixCopy(w, j + 1, count, phaseAt[1], small[1], m.left, m.right);
  }
  if (j < s.unison) {
    const bool small = advancePhases(j, w.detune[j], count, incrementAt, risingOnly, phaseAt[0]);
    mixCopy(w, j, count, phaseAt[0], small, m.left, m.right);
  }
}

// The filters' inputs and designs for a chunk (filter mode not 0). The designs come first, so
// that the filter loops make no calls and keep the filters' states in registers, where each
// step's rounding chain is shortest.
void SynthVoice::prepareChunk(int32_t count, ChunkSignal& signal) {
  const SynthSettings& s = settings_;
  ChunkMix m;
  mixChunk(count, m);
  designChunk(m.lfo, m.filterLevel, count, signal.designs);
  for (int32_t k = 0; k < count; ++k) {
    signal.left[k] = toFloat(m.left[k] / s.unison * m.amp[k]);
    signal.right[k] = toFloat(m.amp[k] * m.right[k] / s.unison);
  }
}

namespace {

// Both sides' filters of a voice, as local copies the loops keep in registers.
struct FilterPair {
  Biquad left, right;

  void setDesign(const float (*designs)[SynthVoice::kChunkFrames], int32_t k) {
    left.b0 = right.b0 = designs[0][k];
    left.b1 = right.b1 = designs[1][k];
    left.b2 = right.b2 = designs[2][k];
    left.a1 = right.a1 = designs[3][k];
    left.a2 = right.a2 = designs[4][k];
  }
};

inline float addScaled(float to, double level, float x) {
  return toFloat(to + level * static_cast<double>(x));
}

}  // namespace

void SynthVoice::filterChunk(const ChunkSignal& signal, float* buffer, int32_t count, float level) {
  FilterPair f{leftFilter_, rightFilter_};
  for (int32_t k = 0; k < count; ++k) {
    f.setDesign(signal.designs, k);
    const float leftOut = processBiquad(f.left, signal.left[k]);
    const float rightOut = processBiquad(f.right, signal.right[k]);
    buffer[2 * k] = addScaled(buffer[2 * k], level, leftOut);
    buffer[2 * k + 1] = addScaled(buffer[2 * k + 1], level, rightOut);
  }
  leftFilter_ = f.left;
  rightFilter_ = f.right;
}

// Two voices' filters in one loop: four independent rounding chains instead of two keep the
// processor busy. Each sample still gets voice a's output added before voice b's, as when the
// voices render one after the other.
void SynthVoice::filterChunkPair(SynthVoice& a, const ChunkSignal& signalA, SynthVoice& b,
                                 const ChunkSignal& signalB, float* buffer, int32_t count,
                                 float level) {
  FilterPair fa{a.leftFilter_, a.rightFilter_};
  FilterPair fb{b.leftFilter_, b.rightFilter_};
  for (int32_t k = 0; k < count; ++k) {
    fa.setDesign(signalA.designs, k);
    fb.setDesign(signalB.designs, k);
    const float leftA = processBiquad(fa.left, signalA.left[k]);
    const float rightA = processBiquad(fa.right, signalA.right[k]);
    const float leftB = processBiquad(fb.left, signalB.left[k]);
    const float rightB = processBiquad(fb.right, signalB.right[k]);
    buffer[2 * k] = addScaled(addScaled(buffer[2 * k], level, leftA), level, leftB);
    buffer[2 * k + 1] = addScaled(addScaled(buffer[2 * k + 1], level, rightA), level, rightB);
  }
  a.leftFilter_ = fa.left;
  a.rightFilter_ = fa.right;
  b.leftFilter_ = fb.left;
  b.rightFilter_ = fb.right;
}

void SynthVoice::renderChunk(float* buffer, int32_t count, float level) {
  if (count <= 0) return;
  const SynthSettings& s = settings_;
  if (s.filterMode != 0) {
    ChunkSignal signal;
    prepareChunk(count, signal);
    filterChunk(signal, buffer, count, level);
    return;
  }
  ChunkMix m;
  mixChunk(count, m);
  for (int32_t k = 0; k < count; ++k) {
    const float leftIn = toFloat(m.left[k] / s.unison * m.amp[k]);
    const float rightIn = toFloat(m.amp[k] * m.right[k] / s.unison);
    buffer[2 * k] = addScaled(buffer[2 * k], level, leftIn);
    buffer[2 * k + 1] = addScaled(buffer[2 * k + 1], level, rightIn);
  }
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
  int32_t active[2 * kMaxChannels];
  int32_t activeCount = 0;
  bool pairable = true;
  for (int32_t i = 0; i < 2 * channelCount; ++i) {
    if (!voices_[i].startBlock(frames)) continue;
    active[activeCount++] = i;
    pairable &= voices_[i].pairable();
  }
  if (activeCount < 2 || !pairable) {
    // One voice after the other: with the noise wave the voices' draws must come in this order.
    for (int32_t v = 0; v < activeCount; ++v) {
      for (int32_t start = 0; start < frames; start += SynthVoice::kChunkFrames) {
        const int32_t count =
            frames - start < SynthVoice::kChunkFrames ? frames - start : SynthVoice::kChunkFrames;
        voices_[active[v]].renderChunk(buffer + 2 * start, count, level);
      }
    }
  } else {
    // Without noise the voices share no state, so chunk by chunk gives the same values; it lets
    // two voices' filters run in one loop.
    for (int32_t start = 0; start < frames; start += SynthVoice::kChunkFrames) {
      const int32_t count =
          frames - start < SynthVoice::kChunkFrames ? frames - start : SynthVoice::kChunkFrames;
      float* chunk = buffer + 2 * start;
      int32_t v = 0;
      for (; v + 1 < activeCount; v += 2) {
        SynthVoice& a = voices_[active[v]];
        SynthVoice& b = voices_[active[v + 1]];
        SynthVoice::ChunkSignal signalA, signalB;
        a.prepareChunk(count, signalA);
        b.prepareChunk(count, signalB);
        SynthVoice::filterChunkPair(a, signalA, b, signalB, chunk, count, level);
      }
      if (v < activeCount) voices_[active[v]].renderChunk(chunk, count, level);
    }
  }
  return channelCount > 0 ? 1 : 0;
}

const ParamChoice kSynthWaves[] = {{"silence", 0}, {"sine", 1},  {"saw", 2},
                                   {"square", 3},  {"noise", 4}, {"triangle", 5}};
const ParamChoice kSynthFilterModes[] = {{"bypass", 0},   {"lowpass", 1},   {"highpass", 2},
                                         {"bandpass", 3}, {"bandpass0", 4}, {"notch", 5},
                                         {"allpass", 6}};
const DeviceParam kSynthParams[] = {requiredParam("unison", 0, 1, 32),
                                    choiceParam("wave1", 1, kSynthWaves),
                                    byteParam("level1", 2),
                                    semitoneParam("transpose1", 3),
                                    choiceParam("wave2", 4, kSynthWaves),
                                    byteParam("level2", 5),
                                    semitoneParam("transpose2", 6),
                                    choiceParam("wave3", 7, kSynthWaves),
                                    byteParam("level3", 8),
                                    semitoneParam("transpose3", 9),
                                    byteParam("detune", 10),
                                    choiceParam("filter", 11, kSynthFilterModes),
                                    byteParam("cutoff", 12),
                                    byteParam("q", 13, 1),
                                    byteParam("attack", 14),
                                    byteParam("decay", 15),
                                    byteParam("sustain", 16),
                                    byteParam("hold", 17),
                                    requiredParam("release", 18, 1),
                                    byteParam("fattack", 19),
                                    byteParam("fdecay", 20),
                                    byteParam("fsustain", 21),
                                    byteParam("fhold", 22),
                                    requiredParam("frelease", 23, 1),
                                    byteParam("famount", 24),
                                    byteParam("lforate", 25),
                                    byteParam("lfoamount", 26),
                                    byteParam("glide", 27),
                                    byteParam("spread", 28)};
const DeviceType kSynthType = {
    20,
    "synth",
    "synth: three unison oscillators, envelopes, a filter per side, 1-10 channels",
    channelsLayout(29, 1),
    kSynthParams,
    std::size(kSynthParams),
    makeDevice<SynthDevice>};

}  // namespace ruvo
