/*
 * Three memoryless effects, each reshaping every sample on its own. Each render divides an
 * interleaved stereo sample by `level`, shapes it in the range where 1 is full scale, multiplies
 * it back by `level` and returns 1. Each effect reads its byte parameters afresh on every call, so
 * there is no state between blocks. The DeviceType tables at the end tie each class to its type
 * number, name, framing and parameter list.
 */
#include "devices/waveshaper_devices.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/math.h"

namespace ruvo {

int32_t ClipperDevice::render(float* buffer, int32_t frames, float level) {
  // Maps the byte 0..255 onto a gain of 1..11; for example, 255 turns a sample at 0.2 of full
  // scale into 2.2, which the ceiling then cuts.
  const double drive = toFloat(params[0] / 25.5 + 1.0);
  const float ceiling = toFloat(params[1] / 255.0);
  for (int32_t i = 0; i < 2 * frames; ++i) {
    float d = toFloat(toFloat(static_cast<double>(buffer[i]) / level) * drive);
    // Hard clip to ±ceiling; a ceiling byte of 0 silences every sample.
    if (ceiling < d) d = ceiling;
    if (-ceiling > d) d = -ceiling;
    buffer[i] = toFloat(static_cast<double>(level) * d);
  }
  return 1;
}

int32_t CompressorDevice::render(float* buffer, int32_t frames, float level) {
  const float threshold = toFloat(params[0] / 255.0);
  // A ratio of 0 would divide by zero; it acts as 1 (no compression).
  const int32_t ratio = params[1] == 0 ? 1 : params[1];
  // The make-up gain runs from 0 to 20, and 0 silences the output.
  const double makeUp = toFloat(params[2] / 255.0 * 20.0);
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const float x = toFloat(static_cast<double>(buffer[i]) / level);
    float a = toFloat(absolute(static_cast<double>(x)));
    // Only the magnitude is compressed and the sign is put back after. For example, with a
    // threshold of 0.5 and a ratio of 4, a magnitude of 0.9 becomes 0.5 + 0.4 / 4 = 0.6.
    if (threshold < a) a = toFloat(threshold + (static_cast<double>(a) - threshold) / ratio);
    const double sign = x < 0.0f ? -1.0 : 1.0;
    buffer[i] = toFloat(static_cast<double>(toFloat(a * makeUp * sign)) * level);
  }
  return 1;
}

namespace {

// A threshold of 0 leaves no room to fold into: the value becomes 0 rather than NaN.
double foldRemainder(double overshoot, double period) {
  return period > 0.0 ? remainder(overshoot, period) : 0.0;
}

}  // namespace

int32_t WavefolderDevice::render(float* buffer, int32_t frames, float level) {
  // Maps the byte onto a drive of 1..101.
  const double drive = toFloat(params[0] / static_cast<double>(2.55f) + 1.0);
  const float threshold = toFloat(params[1] / 255.0);
  const double foldGain = toFloat(params[2] / 255.0);
  // The fold period is twice the threshold.
  const double period = toFloat(static_cast<double>(threshold) + threshold);
  for (int32_t i = 0; i < 2 * frames; ++i) {
    float e = toFloat(toFloat(static_cast<double>(buffer[i]) / level) * drive);
    // Folds the overshoot back below the threshold. For example, with a threshold of 0.5 and a
    // fold gain of 1, an e of 0.8 gives an overshoot of 0.3, an r of 0.3 and an e of 0.2. A fold
    // gain of 0 pins e to the threshold, so the effect acts as a clipper.
    if (e > threshold) {
      const double overshoot = toFloat((static_cast<double>(e) - threshold) * foldGain);
      const float r = toFloat(foldRemainder(overshoot, period) * foldGain);
      e = toFloat(absolute(static_cast<double>(threshold) - r));
    }
    // The positive branch leaves e at 0 or above, so only a sample that starts below -threshold
    // takes this branch.
    if (-threshold > e) {
      const double overshoot = toFloat((-static_cast<double>(e) - threshold) * foldGain);
      const float r = toFloat(foldRemainder(overshoot, period) * foldGain);
      e = -toFloat(absolute(static_cast<double>(threshold) - r));
    }
    buffer[i] = toFloat(static_cast<double>(e) * level);
  }
  return 1;
}

// Each parameter's index matches the params[] slot its render reads.
const DeviceParam kClipperParams[] = {byteParam("drive", 0), byteParam("ceiling", 1)};
const DeviceType kClipperType = {2,
                                 "clipper",
                                 "clipper: drive and a hard clip",
                                 effectLayout(2),
                                 kClipperParams,
                                 std::size(kClipperParams),
                                 makeDevice<ClipperDevice>};

const DeviceParam kCompressorParams[] = {byteParam("threshold", 0), requiredParam("ratio", 1, 1),
                                         byteParam("makeup", 2)};
const DeviceType kCompressorType = {
    6,
    "compressor",
    "compressor: a static hard-knee curve with make-up gain, no envelope follower",
    effectLayout(3),
    kCompressorParams,
    std::size(kCompressorParams),
    makeDevice<CompressorDevice>};

const DeviceParam kWavefolderParams[] = {byteParam("drive", 0), requiredParam("threshold", 1, 1),
                                         byteParam("fold", 2)};
const DeviceType kWavefolderType = {15,
                                    "wavefolder",
                                    "wavefolder: drive and fold-back",
                                    effectLayout(3),
                                    kWavefolderParams,
                                    std::size(kWavefolderParams),
                                    makeDevice<WavefolderDevice>};

}  // namespace ruvo
