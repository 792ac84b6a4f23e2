// Memoryless effects that reshape each sample value on its own: ClipperDevice (type 2, drive and
// hard clip), CompressorDevice (type 6, a static hard-knee curve with make-up gain, no envelope
// follower) and WavefolderDevice (type 15, drive and fold-back).
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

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

extern const DeviceType kClipperType;     // its type: number, name, framing, parameters
extern const DeviceType kCompressorType;  // its type: number, name, framing, parameters
extern const DeviceType kWavefolderType;  // its type: number, name, framing, parameters

}  // namespace ruvo
