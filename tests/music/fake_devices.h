// Tiny devices for the engine tests, made through an injected factory like the real ones.
//
// A fake instrument (the row-gated types) fills its buffer with params[0] / 100 on the left and
// -params[0] / 100 on the right; a fake effect passes its input through, adding params[0] / 100.
// Either returns 0 from render while params[1] is 1. With params[2] = 1 the value is instead
// rampValue(n) for the device's n-th rendered frame, so written audio shows its own position. Each
// fake counts what happens to it, in fixed fields only, so rendering allocates nothing.
#pragma once

#include <cstdint>

#include "music/device_factory.h"
#include "music/song.h"

namespace ruvo::test {

class FakeDevice : public Device {
 public:
  explicit FakeDevice(const DeviceRecord& record);
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  uint8_t type;
  bool instrument;
  DeviceRecord record;  // as received
  int32_t ticks = 0;
  int32_t renders = 0;
  int64_t framesRendered = 0;
  int32_t lastFrames = 0;
  float lastInputLeft = 0.0f;  // the first input sample of the last render
  float inputPeak = 0.0f;      // largest input magnitude seen in any render
  int64_t lastTickStamp = 0;
  int64_t lastRenderStamp = 0;

  int32_t rowIndexNow() const { return rowIndex; }
  uint8_t param(int32_t j) const { return params[j]; }
  const RowTable& table() const { return rowTable; }
};

inline float rampValue(int64_t frame) { return static_cast<float>(frame % 256) / 256.0f; }

// A global event counter: every tick and render takes the next stamp.
int64_t nextStamp();

// Every standard type (framing and gating as in devices/) made as a FakeDevice.
const DeviceFactory& fakeFactory();

inline FakeDevice* fake(const Song& song, int index) {
  return static_cast<FakeDevice*>(song.devices[index]);
}

}  // namespace ruvo::test
