#include "devices/echo_device.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"

namespace ruvo {

EchoDevice::EchoDevice(const DeviceRecord& record) : Device(record) {
  for (float*& line : lines_) line = static_cast<float*>(allocArray(kLineLength, sizeof(float)));
}

// Parameters per channel c (0 left, 1 right): dry p[c], wet p[2 + c], length p[4 + c] x 340
// frames, feedback p[8 + c]; p6 and p7 are unused.
int32_t EchoDevice::render(float* buffer, int32_t frames, float level) {
  for (int32_t c = 0; c < 2; ++c) {
    const double dry = params[c];
    const double wet = params[2 + c];
    const double feedback = params[8 + c] / 255.0;
    // A length byte of 0 would divide by zero at the index step; it acts as the shortest delay.
    int32_t length = params[4 + c] * kFramesPerLengthStep;
    if (length == 0) length = 1;
    float* line = lines_[c];
    int32_t index = indices_[c];
    for (int32_t k = 0; k < frames;) {
      if (index >= length) {
        // A shorter length takes effect here: the index continues from where it is.
        echoRun(buffer + 2 * k + c, line + index, 1, dry, wet, feedback);
        index = (index + 1) % length;
        ++k;
        continue;
      }
      // Up to the end of the line the frames read and write distinct entries, so they are
      // independent of each other.
      const int32_t run = frames - k < length - index ? frames - k : length - index;
      echoRun(buffer + 2 * k + c, line + index, run, dry, wet, feedback);
      k += run;
      index += run;
      if (index == length) index = 0;
    }
    indices_[c] = index;
  }
  return 1;
}

void EchoDevice::echoRun(float* __restrict samples, float* __restrict entries, int32_t count,
                         double dry, double wet, double feedback) {
  for (int32_t k = 0; k < count; ++k) {
    const double x = samples[2 * k];
    const double delayed = entries[k];
    const float out = guardedSelect(toFloat(x * dry / 255.0 + delayed * wet / 255.0));
    entries[k] = guardedSelect(toFloat(x + feedback * delayed));
    samples[2 * k] = out;
  }
}

const DeviceParam kEchoParams[] = {
    byteParam("dryl", 0),      byteParam("dryr", 1),          byteParam("wetl", 2),
    byteParam("wetr", 3),      requiredParam("delayl", 4, 1), requiredParam("delayr", 5, 1),
    byteParam("feedbackl", 8), byteParam("feedbackr", 9),     pairParam("dry", 0, 1),
    pairParam("wet", 2, 3),    pairParam("delay", 4, 5, 1),   pairParam("feedback", 8, 9)};
const DeviceType kEchoType = {5,
                              "echo",
                              "stereo echo: a feedback delay per channel, rendered in every block",
                              effectLayout(10, Gating::kAlwaysRendered),
                              kEchoParams,
                              std::size(kEchoParams),
                              makeDevice<EchoDevice>};

}  // namespace ruvo
