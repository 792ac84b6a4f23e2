#include "devices/reverb_device.h"

#include "devices/dsp.h"
#include "runtime/heap.h"

namespace ruvo {

ReverbDevice::ReverbDevice(const DeviceRecord& record) : Device(record) {
  for (StereoPair*& line : lines_) {
    line = static_cast<StereoPair*>(allocArray(kLineFrames, sizeof(StereoPair)));
  }
}

// The loop runs in single precision on both channels at once, as a vector unit would.
int32_t ReverbDevice::render(float* buffer, int32_t frames, float level) {
  const float dry = params[0] / 255.0f;
  const float wetRoot = params[1] / 255.0f;
  const float wet = wetRoot * wetRoot;
  const float feedback = params[2] / 255.0f;
  const float damping = params[3] / 255.0f;
  const float allPassFeedback = params[4] / 255.0f;
  const float keep = 1.0f - damping;
  const StereoPair guard = {DENORMAL_GUARD, DENORMAL_GUARD};
  const StereoPair levels = {level, level};
  for (int32_t k = 0; k < frames; ++k) {
    const StereoPair in = {buffer[2 * k], buffer[2 * k + 1]};
    const StereoPair x = in / levels;
    StereoPair r = {0.0f, 0.0f};
    for (int32_t comb = 0; comb < kCombCount; ++comb) {
      StereoPair& cell = lines_[comb][positions_[comb]];
      const StereoPair y = cell;
      StereoPair& s = damping_[comb];
      s = keep * y + damping * s;
      cell = feedback * s + x + guard;
      r += y;
      if (++positions_[comb] == kLengths[comb]) positions_[comb] = 0;
    }
    for (int32_t m = kCombCount; m < kFilterCount; ++m) {
      StereoPair& cell = lines_[m][positions_[m]];
      const StereoPair b = cell;
      cell = allPassFeedback * b + r + guard;
      r = b - r;
      if (++positions_[m] == kLengths[m]) positions_[m] = 0;
    }
    const StereoPair out = (x * dry + r * wet) * levels + guard;
    buffer[2 * k] = out[0];
    buffer[2 * k + 1] = out[1];
  }
  return 1;
}

}  // namespace ruvo
