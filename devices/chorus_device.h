// Multi-tap modulated delay (device type 24): up to six taps per channel, each with its own
// 2-second line and feedback, whose delay is swept by a sine LFO and read with linear
// interpolation. Every tap carries the dry signal too, and the taps are summed.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

// Settings converted from the parameters at every render.
struct ChorusSettings {
  float dry, wet, baseDelay, depth, feedback;
  float rate;         // radians per sample
  float rightOffset;  // radians added to the right channel's LFO
  int32_t taps;
};

struct ChorusTap {
  float* line;
  int32_t position;
  double phase;  // radians
};

class ChorusDevice : public Device {
 public:
  static constexpr int32_t kMaxTaps = 6;
  static constexpr int32_t kLineLength = 88200;
  static constexpr int32_t kChunkFrames = 128;

  explicit ChorusDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

 private:
  void renderChannel(const ChorusSettings& s, float* chunk, int32_t count, int32_t channel);
  void delayTap(const ChorusSettings& s, ChorusTap& tap, int32_t j, const double* sines,
                const float* chunk, int32_t count, int32_t channel, double* sums);
  static void delayRun(const float* inputs, const float* olders, const float* newers,
                       const float* fractions, int32_t count, const ChorusSettings& s,
                       float* writes, double* sums);

  // Tap j of channel c is taps_[2 * j + c].
  ChorusTap taps_[2 * kMaxTaps] = {};
};

extern const DeviceType kChorusType;  // its type: number, name, framing, parameters

}  // namespace ruvo
