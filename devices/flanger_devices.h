// Two delay-line effects: a flanger whose delay of the left input a sine sweeps (device type 8,
// rendered only when signal is routed into it) and a comb reverb of eight fixed-length feedback
// combs with dry and wet levels (device type 16, rendered in every block).
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

class FlangerDevice : public Device {
 public:
  static constexpr int32_t kLineLength = 88200;

  explicit FlangerDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

 private:
  float* line_ = nullptr;  // the left input only
  int32_t writeIndex_ = 0;
  uint32_t sweepFrame_ = 0;  // never reset
};

class CombReverbDevice : public Device {
 public:
  static constexpr int32_t kCombCount = 8;
  static constexpr int32_t kLineLength = 88200;
  static constexpr int32_t kLengths[kCombCount] = {1116, 1139, 1188, 1211, 1277, 1300, 1356, 1379};

  explicit CombReverbDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

 private:
  float* lines_[kCombCount] = {};
  int32_t indices_[kCombCount] = {};
};

extern const DeviceType kFlangerType;     // its type: number, name, framing, parameters
extern const DeviceType kCombReverbType;  // its type: number, name, framing, parameters

}  // namespace ruvo
