// Stereo reverberator (device type 22): eight damped feedback combs in parallel, then four
// all-passes in series, mixed with the dry input. Rendered in every block so its tail rings on.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

// Left and right side by side: both channels run the same filters on the same positions.
using StereoPair = float __attribute__((vector_size(8)));

class ReverbDevice : public Device {
 public:
  static constexpr int32_t kCombCount = 8;
  static constexpr int32_t kAllPassCount = 4;
  static constexpr int32_t kFilterCount = kCombCount + kAllPassCount;
  static constexpr int32_t kLineFrames = 88200;
  static constexpr int32_t kLengths[kFilterCount] = {1557, 1617, 1491, 1422, 1277, 1356,
                                                     1188, 1116, 225,  557,  441,  341};

  explicit ReverbDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

 private:
  // Each filter's left and right lines share one ring position, so they are kept interleaved
  // (left, right) in one block: one cache line serves both channels.
  StereoPair* lines_[kFilterCount] = {};
  int32_t positions_[kFilterCount] = {};
  StereoPair damping_[kCombCount] = {};
};

extern const DeviceType kReverbType;  // its type: number, name, framing, parameters

}  // namespace ruvo
