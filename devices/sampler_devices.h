// Granular samplers: SamplerDevice (type 21) plays one mono sample stored in the song, raw or
// GSM 6.10-compressed; BankSamplerDevice (type 23) plays a wave from the system's sound bank with
// a loop region, a forward-only switch, a root key and a random pitch per grain. Both play 1-10
// note channels with two voices each; a sounding voice starts a grain at a fixed interval, each
// grain reading the sample from a randomised place at the note's speed with its own envelope,
// gain and pan, up to 128 grains a voice. A second envelope shapes the whole voice.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

// Attack, decay, hold and release in samples, and the sustain level.
struct EnvelopeStages {
  uint32_t attack, decay, hold, release;
  double sustain;
};
// The envelope at `age`; sets `finished` (and returns 0) once every stage has passed.
double envelopeAt(const EnvelopeStages& stages, uint32_t age, bool& finished);

// The played sample: L values, of which the first `readable` are held; every other index reads 0.
struct GrainSample {
  const int16_t* values = nullptr;
  uint32_t length = 0;  // L
  uint32_t readable = 0;
  double at(int64_t i) const {
    return static_cast<uint64_t>(i) < readable ? static_cast<double>(values[i]) : 0.0;
  }
};

// How grains behave at the sample's ends, and what the bank sampler adds.
struct GrainRules {
  uint8_t boundaryMode = 0;
  bool bank = false;  // loop region, random pitch per grain, bank boundary rules
  bool forwardOnly = false;
  uint32_t loopStart = 0, loopEnd = 0;
};

struct GrainSettings {
  int32_t interval;       // samples between grain starts
  double position;        // a sample index
  double spread;          // position spread, samples
  double gain;            // grain gain
  double gainRandomness;  //
  double panSpread;
  double pitchSpread;  // bank only
  EnvelopeStages grain;
  EnvelopeStages voice;
};

struct Grain {
  bool active;
  float position;
  int32_t direction;  // +1 or -1
  float pan;
  float gain;
  float speed;
  uint32_t age;
};

class SamplerVoice {
 public:
  static constexpr int32_t kGrains = 128;

  void setContext(const GrainSample* sample, const GrainRules* rules) {
    sample_ = sample;
    rules_ = rules;
  }
  // Converts the parameter bytes (the bank's layout when `rules.bank`).
  void update(const uint8_t* params);
  bool isIdle() const { return idle_; }
  void startNote(float speed);
  void releaseNote();
  void render(float* buffer, int32_t frames, float level);

  const Grain& grain(int32_t index) const { return grains_[index]; }
  const GrainSettings& settings() const { return settings_; }
  uint32_t age() const { return age_; }
  float speed() const { return speed_; }

 private:
  void startGrain();
  // Moves a grain one step and applies the boundary rule.
  void advance(Grain& g) const;
  void endGrains();

  const GrainSample* sample_ = nullptr;
  const GrainRules* rules_ = nullptr;
  bool idle_ = true;
  GrainSettings settings_ = {};
  float speed_ = 0.0f;
  int32_t countdown_ = 0;
  uint32_t age_ = 0;
  Grain grains_[kGrains] = {};
};

class GranularSamplerDevice : public Device {
 public:
  static constexpr int32_t kVoices = 2 * kMaxChannels;

  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const SamplerVoice& voice(int32_t index) const { return voices_[index]; }
  const GrainSample& sample() const { return sample_; }
  const GrainRules& rules() const { return rules_; }

 protected:
  explicit GranularSamplerDevice(const DeviceRecord& record);
  // The playback speed of a note byte.
  virtual float noteSpeed(uint8_t note) const;
  void attachVoices();

  GrainSample sample_;
  GrainRules rules_;
  NoteFrequencies frequencies_;

 private:
  // NoteChannels hands a voice wrapper note bytes; the device turns them into speeds.
  struct VoiceNotes {
    GranularSamplerDevice* device;
    SamplerVoice* voice;
    bool isIdle() const { return voice->isIdle(); }
    void startNote(uint8_t note) { voice->startNote(device->noteSpeed(note)); }
    void releaseNote() { voice->releaseNote(); }
  };

  NoteChannels notes_;
  SamplerVoice voices_[kVoices];
  VoiceNotes voiceNotes_[kVoices];
};

class SamplerDevice : public GranularSamplerDevice {
 public:
  // Spare decoded entries behind a compressed sample, which the interpolation may read.
  static constexpr uint32_t kDecodedSpare = 10000;

  explicit SamplerDevice(const DeviceRecord& record);
};

class BankSamplerDevice : public GranularSamplerDevice {
 public:
  static constexpr uint32_t kHeaderSize = 14;

  explicit BankSamplerDevice(const DeviceRecord& record);
  uint8_t rootKey() const { return rootKey_; }

 protected:
  float noteSpeed(uint8_t note) const override;

 private:
  uint8_t rootKey_ = 60;
};

extern const DeviceType kSamplerType;      // its type: number, name, framing, parameters
extern const DeviceType kBankSamplerType;  // its type: number, name, framing, parameters

}  // namespace ruvo
