// Monophonic synthesizer (device type 3): two table oscillators, the second detunable by up to a
// semitone, through a state variable filter whose cutoff falls from a raised value to its base
// after each note. A new note or a release moves the sounding note into a second slot, where it
// fades out over 600 frames while the new note ramps in over 60.
#pragma once

#include <cstdint>

#include "devices/dsp.h"
#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

constexpr int32_t kMonoSynthParams = 10;

struct MonoSynthVoice {
  static constexpr uint32_t kAttackFrames = 60;
  static constexpr uint32_t kFadeFrames = 600;

  // The parameter bytes of the moment the voice was last current: a fading voice keeps its own.
  uint8_t bytes[kMonoSynthParams];
  float increment1;
  double phase1;
  float increment2;
  double phase2;
  float sweepPosition;
  float sweepRate;
  float level1, level2;
  float baseCutoff;
  float resonance;
  float sweepDepth;
  uint32_t attackCounter;
  uint32_t fadeCounter;  // 0 = not fading
  int32_t running;
  StateVariableFilter filter;

  void updateFromBytes();
  // Adds `frames` frames of this voice to both channels of `buffer`.
  void render(float* buffer, int32_t frames, float level);
};

class MonoSynthDevice : public Device {
 public:
  explicit MonoSynthDevice(const DeviceRecord& record);
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const MonoSynthVoice& current() const { return current_; }
  const MonoSynthVoice& fading() const { return fading_; }
  uint8_t pendingNote() const { return pending_; }

 private:
  void takePendingNote();

  MonoSynthVoice current_;
  MonoSynthVoice fading_;
  uint8_t pending_ = NOTE_OFF;  // the first render releases the silent voice
  NoteFrequencies frequencies_;
};

extern const DeviceType kMonoSynthType;  // its type: number, name, framing, parameters

}  // namespace ruvo
