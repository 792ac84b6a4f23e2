// Stereo feedback delay (device type 5): one line per channel with its own length, feedback, dry
// and wet level; the channels never exchange signal. Rendered in every block, so echoes keep
// sounding after the input stops.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

class EchoDevice : public Device {
 public:
  static constexpr int32_t kLineLength = 88200;
  static constexpr int32_t kFramesPerLengthStep = 340;

  explicit EchoDevice(const DeviceRecord& record);
  int32_t render(float* buffer, int32_t frames, float level) override;

 private:
  // `count` frames of one channel; `samples` steps by two floats, `entries` by one.
  static void echoRun(float* samples, float* entries, int32_t count, double dry, double wet,
                      double feedback);

  float* lines_[2] = {};
  int32_t indices_[2] = {};
};

extern const DeviceType kEchoType;  // its type: number, name, framing, parameters

}  // namespace ruvo
