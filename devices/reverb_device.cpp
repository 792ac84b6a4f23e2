#include "devices/reverb_device.h"

#include "devices/dsp.h"
#include "runtime/heap.h"

namespace ruvo {

ReverbDevice::ReverbDevice(const DeviceRecord& record) : Device(record) {
  for (float*& line : lines_) {
    line = static_cast<float*>(allocArray(2 * kLineFrames, sizeof(float)));
  }
}

// The loop runs in single precision on both channels side by side, as a vector unit would.
int32_t ReverbDevice::render(float* buffer, int32_t frames, float level) {
  const float dry = params[0] / 255.0f;
  const float wetRoot = params[1] / 255.0f;
  const float wet = wetRoot * wetRoot;
  const float feedback = params[2] / 255.0f;
  const float damping = params[3] / 255.0f;
  const float allPassFeedback = params[4] / 255.0f;
  const float keep = 1.0f - damping;
  for (int32_t k = 0; k < frames; ++k) {
    float x[2] = {buffer[2 * k] / level, buffer[2 * k + 1] / level};
    float r[2] = {0.0f, 0.0f};
    for (int32_t comb = 0; comb < kCombCount; ++comb) {
      float* cell = lines_[comb] + 2 * positions_[comb];
      for (int32_t c = 0; c < 2; ++c) {
        const float y = cell[c];
        float& s = damping_[comb][c];
        s = keep * y + damping * s;
        cell[c] = feedback * s + x[c] + DENORMAL_GUARD;
        r[c] += y;
      }
      if (++positions_[comb] == kLengths[comb]) positions_[comb] = 0;
    }
    for (int32_t m = kCombCount; m < kFilterCount; ++m) {
      float* cell = lines_[m] + 2 * positions_[m];
      for (int32_t c = 0; c < 2; ++c) {
        const float b = cell[c];
        cell[c] = allPassFeedback * b + r[c] + DENORMAL_GUARD;
        r[c] = b - r[c];
      }
      if (++positions_[m] == kLengths[m]) positions_[m] = 0;
    }
    for (int32_t c = 0; c < 2; ++c) {
      buffer[2 * k + c] = (x[c] * dry + r[c] * wet) * level + DENORMAL_GUARD;
    }
  }
  return 1;
}

}  // namespace ruvo
