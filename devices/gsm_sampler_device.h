// Multi-sample player (device type 18): up to ten GSM 6.10-compressed samples from the song,
// decoded once at construction, played once from start to end without envelope or loop. Every row
// gives each channel a 5-byte record: note, sample slot, volume and a command (start offset or
// start delay) with its value.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

struct ChannelRecord {
  uint8_t note;  // 0 nothing, 255 stop
  uint8_t slot;
  uint8_t volume;  // 0 = 128; 128 = unity
  uint8_t command;
  uint8_t value;
};

struct SampleSlot {
  int16_t* pcm;  // null: empty slot
  uint8_t* compressed;
  uint32_t length;  // bytes decoded
  uint32_t compressedSize;
  uint8_t format[20];
  uint32_t sampleRate() const;
};

struct GsmSamplerVoice {
  int32_t running;
  int32_t startDelay;  // frames
  uint8_t slot, volumeByte, command, value;
  float position;   // samples
  float increment;  // samples per frame
  float volume;
};

class GsmSamplerDevice : public Device {
 public:
  static constexpr int32_t kSlots = 10;
  static constexpr int32_t kVoices = 20;
  static constexpr uint8_t kStartOffset = 9;
  static constexpr uint8_t kStartDelay = 237;
  static constexpr uint8_t kNone = 255;

  explicit GsmSamplerDevice(const DeviceRecord& record);
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const GsmSamplerVoice& voice(int32_t index) const { return voices_[index]; }
  const SampleSlot& slot(int32_t index) const { return slots_[index]; }

 private:
  void loadSamples(const uint8_t* block, uint32_t size);
  void dispatch(int32_t channel);
  void apply(const ChannelRecord& record, GsmSamplerVoice& voice);
  // Adds the voice's frames; stops it at the sample's end.
  void renderVoice(GsmSamplerVoice& voice, float* buffer, int32_t frames, float level);

  ChannelRecord records_[kMaxChannels] = {};
  GsmSamplerVoice voices_[kVoices] = {};
  uint8_t flags_[kVoices] = {};
  SampleSlot slots_[kSlots] = {};
  NoteFrequencies frequencies_;
};

extern const DeviceType kGsmSamplerType;  // its type: number, name, framing, parameters

}  // namespace ruvo
