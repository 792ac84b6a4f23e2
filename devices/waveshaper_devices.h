// Memoryless effects that reshape each sample value on its own: ClipperDevice (type 2, drive and
// hard clip), CompressorDevice (type 6, a static hard-knee curve with make-up gain, no envelope
// follower) and WavefolderDevice (type 15, drive and fold-back).
#pragma once

#include <cstdint>

#include "music/device.h"

namespace ruvo {

class ClipperDevice : public Device {
 public:
  explicit ClipperDevice(const DeviceRecord& record) : Device(record) {}
  int32_t render(float* buffer, int32_t frames, float level) override;
};

class CompressorDevice : public Device {
 public:
  explicit CompressorDevice(const DeviceRecord& record) : Device(record) {}
  int32_t render(float* buffer, int32_t frames, float level) override;
};

class WavefolderDevice : public Device {
 public:
  explicit WavefolderDevice(const DeviceRecord& record) : Device(record) {}
  int32_t render(float* buffer, int32_t frames, float level) override;
};

}  // namespace ruvo
