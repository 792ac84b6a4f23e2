// Stereo feedback comb filter (device type 25): the reverb's damped comb with a length that a row
// sets. The output is the comb alone, without the dry signal. Rendered only when signal is routed
// into it.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

class CombFilterDevice : public Device {
 public:
  static constexpr int32_t kLineLength = 88200;

  explicit CombFilterDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

  // Loop length in samples for the length byte: p x 8 + 1 (1-2033).
  static int32_t lengthFor(uint8_t byte) { return byte * 8 + 1; }

 private:
  float* lines_[2] = {};
  int32_t positions_[2] = {};
  float damping_[2] = {};
};

extern const DeviceType kCombFilterType;  // its type: number, name, framing, parameters

}  // namespace ruvo
