// Two instruments with 1-10 note channels, two voices per channel, an attack-decay-hold-release
// envelope that releases by itself after the hold time, and a per-voice state variable filter
// with a decaying cutoff sweep: PolySynthDevice (type 7) with two table oscillators, and
// SawSynthDevice (type 17) with two band-limited saw oscillators at equal level. A voice takes a
// note according to which voices of its channel are still running.
#pragma once

#include <cstdint>

#include "devices/dsp.h"
#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

// A band-limited pulse train (closed-form sum of harmonics below half the sample rate, falling by
// r per harmonic) through a leaky integrator: a saw-like wave without aliasing.
struct BlitSawOscillator {
  float phase;
  float a;          // partial ratio at half the sample rate
  float frequency;  // cycles per frame; 0 = not yet set
  float period;
  float partials;  // N
  float decay;     // r
  float decayPowN;
  float x1, y1;
  float feedback;  // c
  float gain;      // g

  void init();
  // One output sample; a new frequency takes effect when the phase wraps.
  float step(float x);
};

// The values of a channel synth's bytes that its voices read; the byte positions differ by type.
struct ChannelSynthSettings {
  int32_t wave1, wave2;  // type 7
  double level1, level2;
  double pitchFactor;
  double detuneRatio;  // taken at note start
  uint32_t attack, decay, hold, release;
  double sustain;
  uint8_t filterMode;
  float baseCutoff;
  float resonance;
  float sweepRate;
  uint16_t sweepShape;
  float sweepDepth;
};

enum class ChannelSynthKind : uint8_t { kTables, kBlitSaw };

struct ChannelSynthVoice {
  float increment1, phase1, increment2, phase2;
  float sweepPosition;
  float envelopeLevel;
  uint32_t attackCounter, releaseCounter;
  int32_t running;
  uint32_t decayCounter, holdCounter;
  StateVariableFilter filter;
  BlitSawOscillator saws[2];

  void start(float frequency, const ChannelSynthSettings& s);
  // A release already running is not restarted; with a release length of 0 none starts.
  void release(const ChannelSynthSettings& s);
  void render(ChannelSynthKind kind, const ChannelSynthSettings& s, float* buffer, int32_t frames,
              float level);

 private:
  // The envelope's gain for this frame; false when the release ended (the frame gets nothing).
  bool envelope(const ChannelSynthSettings& s, double& y);
};

class ChannelSynthDevice : public Device {
 public:
  static constexpr int32_t kVoices = 2 * kMaxChannels;

  ChannelSynthDevice(const DeviceRecord& record, ChannelSynthKind kind);
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const ChannelSynthVoice& voice(int32_t index) const { return voices_[index]; }
  bool flag(int32_t index) const { return flags_[index] != 0; }

 protected:
  // Reads the type's bytes from `params` into the settings.
  virtual void readSettings(ChannelSynthSettings& s) const = 0;

 private:
  void dispatch(int32_t channel);

  ChannelSynthKind kind_;
  ChannelSynthSettings settings_ = {};
  uint8_t pending_[kMaxChannels] = {};
  uint8_t flags_[kVoices] = {};
  ChannelSynthVoice voices_[kVoices] = {};
  NoteFrequencies frequencies_;
};

class PolySynthDevice : public ChannelSynthDevice {
 public:
  explicit PolySynthDevice(const DeviceRecord& record)
      : ChannelSynthDevice(record, ChannelSynthKind::kTables) {}

 protected:
  void readSettings(ChannelSynthSettings& s) const override;
};

class SawSynthDevice : public ChannelSynthDevice {
 public:
  explicit SawSynthDevice(const DeviceRecord& record)
      : ChannelSynthDevice(record, ChannelSynthKind::kBlitSaw) {}

 protected:
  void readSettings(ChannelSynthSettings& s) const override;
};

extern const DeviceType kPolySynthType;  // its type: number, name, framing, parameters
extern const DeviceType kSawSynthType;   // its type: number, name, framing, parameters

}  // namespace ruvo
