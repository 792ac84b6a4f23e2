/*
 * Runs a stereo feedback comb in which each channel keeps its own ring line, write position and
 * damping state across renders. Every frame reads the line at the position, blends that value into
 * a one-pole damping state, and writes the input plus feedback times the state back at the same
 * place before advancing. The output is the value that was read, so input returns after length
 * frames.
 */
#include "devices/comb_filter_device.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"

namespace ruvo {

CombFilterDevice::CombFilterDevice(const DeviceRecord& record) : Device(record) {
  for (float*& line : lines_) line = static_cast<float*>(allocArray(kLineLength, sizeof(float)));
}

// Parameters: p0 length, p1 feedback, p2 damping, converted at every render.
int32_t CombFilterDevice::render(float* buffer, int32_t frames, float level) {
  // Byte 10 gives 81 frames. Even byte 255 gives 2041, far inside the 88200-float lines the
  // constructor allocates.
  const int32_t length = lengthFor(params[0]);
  const double feedback = params[1] / 255.0;
  const double damping = params[2] / 255.0;
  for (int32_t c = 0; c < 2; ++c) {
    float* line = lines_[c];
    int32_t position = positions_[c];
    double state = damping_[c];
    for (int32_t k = 0; k < frames; ++k) {
      float& sample = buffer[2 * k + c];
      // Input is divided by level and output multiplied by it, so the line holds unscaled signal.
      const double u = static_cast<double>(sample) / level;
      const double y = line[position];
      state = toFloat((1.0 - damping) * y + damping * state);
      line[position] = toFloat(feedback * state + u + DENORMAL_GUARD);
      // A position left beyond a shortened length is used once more, then wraps into range.
      position = (position + 1) % length;
      sample = toFloat(level * y);
    }
    positions_[c] = position;
    damping_[c] = static_cast<float>(state);
  }
  return 1;
}

const DeviceParam kCombFilterParams[] = {byteParam("length", 0), byteParam("feedback", 1),
                                         byteParam("damping", 2)};
const DeviceType kCombFilterType = {25,
                                    "combfilter",
                                    "comb filter: a damped feedback comb with a row-set length",
                                    effectLayout(3),
                                    kCombFilterParams,
                                    std::size(kCombFilterParams),
                                    makeDevice<CombFilterDevice>};

}  // namespace ruvo
