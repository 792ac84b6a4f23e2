// The main melodic instrument (device type 20): up to 10 note channels with two voices each; a
// voice mixes three oscillators of 1-32 detuned unison copies, shapes them with an amplitude
// envelope and sends each stereo side through a biquad swept by a second envelope and an LFO.
#pragma once

#include <cstdint>

#include "devices/dsp.h"
#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

// Attack, decay, sustain, hold and release in samples; an envelope that runs past attack + decay
// + hold releases by itself, so a note never sustains longer than its hold.
struct SynthEnvelope {
  int32_t attack, decay, hold, release;
  float sustain;
  float level;  // the last level produced; the release scales down from it
  int32_t position;
  bool released;

  void makeFinished();
  void restart();
  void startRelease();
  bool finished() const { return released && position > release; }
  float step();
};

inline float SynthEnvelope::step() {
  if (released) {
    if (position > release) return 0.0f;
    // A release of 0 ends at once instead of dividing zero by zero.
    const double done = release > 0 ? static_cast<double>(position) / release : 1.0;
    const float out = toFloat((1.0 - done) * level);
    ++position;
    return out;
  }
  double value;
  if (position < attack) {
    value = static_cast<double>(position) / attack;
  } else if (position < attack + decay) {
    value = sustain + (1.0 - static_cast<double>(position - attack) / decay) * (1.0 - sustain);
  } else {
    value = sustain;
  }
  level = toFloat(value);
  ++position;
  if (position > attack + decay + hold) {
    position = 0;
    released = true;
  }
  return level;
}

// The voice's settings, converted from the device parameters at every row start.
struct SynthSettings {
  int32_t unison;
  int32_t waves[3];
  float levels[3];
  int32_t transposes[3];
  float detune;  // cycles per sample between neighbouring copies, scaled by copy / unison
  int32_t filterMode;
  float cutoff, filterQ;
  float filterEnvelopeAmount;
  double lfoIncrement;
  float lfoAmount;
  int32_t glideSamples;
  float spread;
};

constexpr int32_t kMaxUnison = 32;

class SynthVoice {
 public:
  // Starts idle with both envelopes finished; draws the 96 oscillator start phases.
  void init(const NoteFrequencies* frequencies);
  void updateSettings(const uint8_t* params);
  bool isIdle() const { return idle_; }
  void startNote(uint8_t note);
  void releaseNote();
  // Adds the voice to `buffer`; returns 0 when idle.
  int32_t render(float* buffer, int32_t frames, float level);
  static constexpr int32_t kChunkFrames = 128;

  // render() in parts, for a device that renders its voices chunk by chunk. startBlock begins a
  // block of `frames` frames and returns false (having moved the LFO on) when the voice is
  // silent; then renderChunk adds the next `count` <= kChunkFrames frames to `buffer`.
  bool startBlock(int32_t frames);
  void renderChunk(float* buffer, int32_t count, float level);
  // A filtered voice without the noise wave: its chunks can be split into prepareChunk and
  // filterChunkPair, and it draws no random numbers while it renders.
  bool pairable() const;
  struct ChunkSignal {
    float left[kChunkFrames], right[kChunkFrames];  // the filters' inputs
    float designs[5][kChunkFrames];                 // b0, b1, b2, a1, a2 per frame
  };
  void prepareChunk(int32_t count, ChunkSignal& signal);
  // Filters two voices' prepared chunks and adds a's then b's outputs to each sample.
  static void filterChunkPair(SynthVoice& a, const ChunkSignal& signalA, SynthVoice& b,
                              const ChunkSignal& signalB, float* buffer, int32_t count,
                              float level);

  // Read by tests.
  float increment(int32_t oscillator) const { return increments_[oscillator]; }
  int32_t glideCount() const { return glideCount_; }
  const SynthEnvelope& amplitudeEnvelope() const { return amplitude_; }
  const SynthEnvelope& filterEnvelope() const { return filter_; }
  double phase(int32_t oscillator, int32_t copy) const { return phases_[oscillator][copy]; }

 private:
  double targetIncrement(uint8_t note, int32_t oscillator) const;
  void skipFrames(int32_t frames) { lfoPhase_ += frames * settings_.lfoIncrement; }
  struct CopyWeights {
    double right[kMaxUnison], left[kMaxUnison], detune[kMaxUnison];
  };
  void prepareCopies(CopyWeights& weights) const;
  void mixCopies(const CopyWeights& weights, double& left, double& right);
  bool advancePhases(int32_t copy, double detune, int32_t count,
                     const double (*incrementAt)[kChunkFrames], bool risingOnly,
                     double (*phaseAt)[kChunkFrames]);
  void advancePhasePair(int32_t copy, const CopyWeights& weights, int32_t count,
                        const double (*incrementAt)[kChunkFrames], bool risingOnly,
                        double (*phaseAt)[kChunkFrames], double (*nextPhaseAt)[kChunkFrames],
                        bool small[2]);
  void mixCopy(const CopyWeights& weights, int32_t copy, int32_t count,
               const double (*phaseAt)[kChunkFrames], bool small, double* left,
               double* right) const;
  void designChunk(const double* lfo, const double* filterLevel, int32_t count,
                   float (*designs)[kChunkFrames]);
  struct ChunkMix {
    double lfo[kChunkFrames], amp[kChunkFrames], filterLevel[kChunkFrames];
    double left[kChunkFrames], right[kChunkFrames];
  };
  void mixChunk(int32_t count, ChunkMix& mix);
  void filterChunk(const ChunkSignal& signal, float* buffer, int32_t count, float level);
  float filteredCutoff(double lfo, double filterLevel) const;

  const NoteFrequencies* frequencies_;
  SynthSettings settings_;
  SynthEnvelope amplitude_;
  SynthEnvelope filter_;
  double lfoPhase_;
  double phases_[3][kMaxUnison];
  float increments_[3];
  double glideSteps_[3];
  int32_t glideCount_;
  bool idle_;
  CopyWeights weights_;  // of the current block
  Biquad leftFilter_;
  Biquad rightFilter_;
  // The settings of the filters' current design, so that an unchanged cutoff is not redesigned.
  bool designed_;
  float designedCutoff_;
  int32_t designedMode_;
  float designedQ_;
};

class SynthDevice : public Device {
 public:
  static constexpr int32_t kParamCount = 29;
  static constexpr int32_t kGlideParam = 27;

  explicit SynthDevice(const DeviceRecord& record);
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const SynthVoice& voice(int32_t index) const { return voices_[index]; }
  const uint8_t* parameters() const { return params; }

 private:
  NoteFrequencies frequencies_;
  NoteChannels channels_;
  SynthVoice voices_[2 * kMaxChannels]{};
};

extern const DeviceType kSynthType;  // its type: number, name, framing, parameters

}  // namespace ruvo
