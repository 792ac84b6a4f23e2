// Rhythmic glitch effect (device type 19) with four modes that a row switches on: a gate that
// chops the signal with short fades, a loop that repeats the start of what it records, a crusher
// that holds and quantizes values, and a stretcher that replays recorded grains from a slowly
// advancing start. Every switch restarts the chosen mode, so the effect locks to its row.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

enum GlitchMode : uint8_t {
  kGlitchOff = 0,
  kGlitchGate = 1,
  kGlitchLoop = 2,
  kGlitchCrush = 3,
  kGlitchStretch = 4
};

class GlitchDevice : public Device {
 public:
  static constexpr int32_t kRecordFrames = 132300;
  static constexpr int32_t kLoopRecordFrames = 44100;
  static constexpr int32_t kStretchRecordFrames = 88200;
  static constexpr int32_t kCrossfadeFrames = 64;

  explicit GlitchDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

  uint8_t mode() const { return mode_; }
  uint32_t frameCounter() const { return counter_; }

 private:
  void restart();
  void gate(float* frame, uint32_t n) const;
  void loop(float* frame, uint32_t n);
  void crush(float* frame, uint32_t n, float level);
  void stretch(float* frame, uint32_t n);
  void record(const float* frame, uint32_t n, int32_t limit);

  uint8_t mode_ = 0;
  uint32_t counter_ = 0;
  float* recording_ = nullptr;  // kRecordFrames stereo frames
  float headA_ = 0.0f, headB_ = 0.0f, grainStart_ = 0.0f;
  int32_t crossfade_ = 0;
  float held_[2] = {};
};

extern const DeviceType kGlitchType;  // its type: number, name, framing, parameters

}  // namespace ruvo
