/*
 * Implements the test fakes: each tick and render bumps a counter and takes a stamp from one
 * counter shared by every fake, so tests can compare the order of events across devices. Render
 * writes or adds a constant or ramp value per frame, and fakeFactory registers each standard type
 * with FakeDevice as its maker, building the factory once on first use.
 */
#include "fake_devices.h"

#include "devices/standard_devices.h"

namespace ruvo::test {

namespace {
// Never reset between tests, so only the order of stamps is meaningful, not their values.
int64_t stamp = 0;
}

int64_t nextStamp() { return ++stamp; }

FakeDevice::FakeDevice(const DeviceRecord& r)
    : Device(r), type(r.type), instrument(r.gating == Gating::kRowGated), record(r) {}

void FakeDevice::tick() {
  ++ticks;
  lastTickStamp = nextStamp();
  beginRow();
}

int32_t FakeDevice::render(float* buffer, int32_t frames, float level) {
  ++renders;
  lastRenderStamp = nextStamp();
  lastFrames = frames;
  lastInputLeft = buffer[0];
  const bool ramp = paramCount > 2 && params[2] == 1;
  for (int32_t k = 0; k < frames; ++k) {
    const float value = ramp ? rampValue(framesRendered + k) : params[0] / 100.0f;
    for (int32_t c = 0; c < 2; ++c) {
      float& sample = buffer[2 * k + c];
      float magnitude = sample < 0 ? -sample : sample;
      if (magnitude > inputPeak) inputPeak = magnitude;
      if (instrument) {
        sample = c == 0 ? value : -value;
      } else {
        sample += value;
      }
    }
  }
  framesRendered += frames;
  // The buffer is already written even when 0 is returned.
  return paramCount > 1 && params[1] == 1 ? 0 : 1;
}

const DeviceFactory& fakeFactory() {
  static DeviceFactory factory = [] {
    DeviceFactory f;
    for (const DeviceType* type : standardDeviceTypes()) f.add(*type, makeDevice<FakeDevice>);
    return f;
  }();
  return factory;
}

}  // namespace ruvo::test
