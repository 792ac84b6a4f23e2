/*
 * Runs the flanger and the comb reverb over interleaved stereo buffers. The flanger reads a
 * delayed value from its ring buffer at a position a sine sweep sets, then stores the left input.
 * It mixes that value into both channels by the chosen mix, and its sweep counter and write index
 * persist across blocks. The comb reverb feeds left and right alternately through eight shared
 * feedback combs and mixes their sum with the dry signal.
 */
#include "devices/flanger_devices.h"

#include <bit>
#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr float kFlangerPi = 3.14159f;

enum FlangerMix : uint8_t {
  kReplace = 0,
  kAdd = 1,
  kSubtract = 2,
  kInvertSubtract = 3,
  kMultiply = 4
};

// A quiet NaN (any sign) reads as silence; infinities and signalling NaNs pass.
inline float withoutQuietNan(float x) {
  // Clearing the sign bit leaves all exponent ones plus the quiet bit exactly for quiet NaNs.
  // Infinity (0x7F800000) and signalling NaNs, whose quiet bit is clear, stay below.
  const uint32_t bits = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
  return bits >= 0x7FC00000u ? 0.0f : x;
}

}  // namespace

FlangerDevice::FlangerDevice(const DeviceRecord& record) : Device(record) {
  line_ = static_cast<float*>(allocArray(kLineLength, sizeof(float)));
}

// Parameters: p0 sweep rate (p0 / 25.5 Hz), p1 depth (delay 0.1 x p1 to 2.1 x p1 frames), p2 mix.
int32_t FlangerDevice::render(float* buffer, int32_t frames, float level) {
  // Radians per frame: p0 = 255 sweeps at 10 Hz.
  const float rate = toFloat(params[0] / 25.5 * 2.0 * kFlangerPi / 44100.0);
  const double depth = params[1];
  const uint8_t mix = params[2];
  for (int32_t k = 0; k < frames; ++k) {
    float& left = buffer[2 * k];
    float& right = buffer[2 * k + 1];
    const float t = toFloat(static_cast<double>(sweepFrame_) * rate);
    // The sine's range of -1 to 1 gives a delay from 0.1 to 2.1 times the depth byte: depth 255
    // reaches 535.5 frames.
    const float delay = toFloat((static_cast<double>(toFloat(sine(t))) + 1.1) * depth);
    const int32_t whole = truncateInt(delay);
    const float fraction = toFloat(static_cast<double>(delay) - whole);
    // line[i - m] holds the left input of m frames ago; line[i] that of 88200 frames ago.
    const double q = static_cast<double>(writeIndex_) - delay;
    // Adding the line length before truncating keeps the index non-negative. Write index 3 and
    // delay 10.4 give q = -7.4, so a reads entry 88192 and b reads entry 88191.
    const double a = line_[truncateInt(q + kLineLength) % kLineLength];
    const double b = line_[truncateInt(q - 1.0 + kLineLength) % kLineLength];
    const double v =
        toFloat(toFloat(a * (1.0 - fraction) + b * fraction) + static_cast<double>(DENORMAL_GUARD));
    // Written after the reads, so line[writeIndex_] still held the oldest input when read.
    line_[writeIndex_] = left;
    writeIndex_ = (writeIndex_ + 1) % kLineLength;
    switch (mix) {
      case kReplace:
        left = right = static_cast<float>(v);
        break;
      case kAdd:
        left = toFloat(left + v);
        right = toFloat(right + v);
        break;
      case kSubtract:
        left = toFloat(left - v);
        right = toFloat(right - v);
        break;
      case kInvertSubtract:
        left = toFloat(v - left);
        right = toFloat(v - right);
        break;
      case kMultiply:
        // Works out to left x v / level, the product of the two signals rescaled by the level.
        left = toFloat(level * ((left / static_cast<double>(level)) * (v / level)));
        right = toFloat(level * ((right / static_cast<double>(level)) * (v / level)));
        break;
      // A mix byte above 4 leaves the buffer unchanged while the line and the sweep still advance.
      default:
        break;
    }
    ++sweepFrame_;
  }
  return 1;
}

CombReverbDevice::CombReverbDevice(const DeviceRecord& record) : Device(record) {
  for (float*& line : lines_) line = static_cast<float*>(allocArray(kLineLength, sizeof(float)));
}

// Parameters: p0 dry, p1 wet, p2 feedback (0.73 to 0.98), p3 comb blend; p4 has no effect. Left
// and right pass through the same combs in turn, so each comb steps twice per frame and an input
// on one side leaves a tail on both.
int32_t CombReverbDevice::render(float* buffer, int32_t frames, float /*level*/) {
  const double dry = params[0] / 255.0;
  const double wet = params[1] / 255.0;
  // Feedback byte 0 gives 0.73 and 255 gives 0.98.
  const double feedback = toFloat(params[2] / 255.0 * 0.25 + 0.73);
  const double blend = params[3] / 255.0;
  auto comb = [&](int32_t j, double x) {
    float* line = lines_[j];
    int32_t& index = indices_[j];
    const double c = toFloat(x + DENORMAL_GUARD);
    const double e = line[index];
    const float out = toFloat(toFloat(c * (1.0 - blend) + e * blend) + DENORMAL_GUARD);
    line[index] = toFloat(toFloat(feedback * e + c) + static_cast<double>(DENORMAL_GUARD));
    // Each comb uses only its first kLengths[j] entries. Every frame takes two steps, so left
    // inputs return on the left from even lengths and on the right from odd ones, after about half
    // as many frames as steps.
    index = (index + 1) % kLengths[j];
    return out;
  };
  for (int32_t k = 0; k < frames; ++k) {
    float& left = buffer[2 * k];
    float& right = buffer[2 * k + 1];
    // Cleared before the combs so a quiet NaN never enters the lines, where feedback would keep
    // it.
    left = withoutQuietNan(left);
    right = withoutQuietNan(right);
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    for (int32_t j = 0; j < kCombCount; ++j) {
      sumLeft = toFloat(static_cast<double>(sumLeft) + comb(j, left));
      sumRight = toFloat(static_cast<double>(sumRight) + comb(j, right));
    }
    // The eight comb outputs are summed unscaled before the wet level.
    left = toFloat(left * dry + wet * toFloat(static_cast<double>(sumLeft) + DENORMAL_GUARD));
    right = toFloat(wet * toFloat(static_cast<double>(sumRight) + DENORMAL_GUARD) + right * dry);
  }
  return 1;
}

const ParamChoice kFlangerMixes[] = {
    {"replace", 0}, {"add", 1}, {"subtract", 2}, {"invertsubtract", 3}, {"multiply", 4}};
const DeviceParam kFlangerParams[] = {byteParam("rate", 0), byteParam("depth", 1),
                                      choiceParam("mix", 2, kFlangerMixes)};
const DeviceType kFlangerType = {8,
                                 "flanger",
                                 "flanger of the left input",
                                 effectLayout(3),
                                 kFlangerParams,
                                 std::size(kFlangerParams),
                                 makeDevice<FlangerDevice>};

// Column 4 is read but has no effect.
const DeviceParam kCombReverbParams[] = {byteParam("dry", 0), byteParam("wet", 1),
                                         byteParam("feedback", 2), byteParam("blend", 3)};
const DeviceType kCombReverbType = {16,
                                    "combreverb",
                                    "comb reverb: eight fixed combs, rendered in every block",
                                    effectLayout(5, Gating::kAlwaysRendered),
                                    kCombReverbParams,
                                    std::size(kCombReverbParams),
                                    makeDevice<CombReverbDevice>};

}  // namespace ruvo
