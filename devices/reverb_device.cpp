/*
 * Runs a stereo reverb in place on the block: each frame's input, divided by the device level,
 * feeds eight comb filters whose summed outputs pass through four all-passes in series, and the
 * result is mixed with the dry input and scaled back by the level. The twelve delay rings, their
 * positions and the combs' damping states persist across blocks, so the tail carries into the next
 * render.
 */
#include "devices/reverb_device.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"

namespace ruvo {

ReverbDevice::ReverbDevice(const DeviceRecord& record) : Device(record) {
  for (StereoPair*& line : lines_) {
    // Each ring gets 88200 frames, but only its first kLengths[m] are used.
    line = static_cast<StereoPair*>(allocArray(kLineFrames, sizeof(StereoPair)));
  }
}

// The loop runs in single precision on both channels at once, as a vector unit would. It goes
// in stretches in which no filter's ring position wraps, so that inside a stretch every filter
// reads and writes at a fixed offset from its stretch start.
int32_t ReverbDevice::render(float* buffer, int32_t frames, float level) {
  const float dry = params[0] / 255.0f;
  const float wetRoot = params[1] / 255.0f;
  // Squaring the wet byte: 128 gives about 0.25, 255 gives 1.
  const float wet = wetRoot * wetRoot;
  const float feedback = params[2] / 255.0f;
  const float damping = params[3] / 255.0f;
  const float allPassFeedback = params[4] / 255.0f;
  const float keep = 1.0f - damping;
  const StereoPair guard = {DENORMAL_GUARD, DENORMAL_GUARD};
  const StereoPair levels = {level, level};
  StereoPair states[kCombCount];
  // The damping states are worked on as locals and stored back after the last stretch.
  for (int32_t comb = 0; comb < kCombCount; ++comb) states[comb] = damping_[comb];
  for (int32_t start = 0; start < frames;) {
    int32_t count = frames - start;
    StereoPair* cells[kFilterCount];
    for (int32_t m = 0; m < kFilterCount; ++m) {
      // With all positions at 0 and 256 frames, the 225-frame all-pass limits the first stretch to
      // 225 frames; the second has 31.
      const int32_t untilWrap = kLengths[m] - positions_[m];
      count = untilWrap < count ? untilWrap : count;
      cells[m] = lines_[m] + positions_[m];
    }
    float* samples = buffer + 2 * start;
    for (int32_t k = 0; k < count; ++k) {
      const StereoPair in = {samples[2 * k], samples[2 * k + 1]};
      // Dividing by the level here and multiplying back at the output keeps the filters' input
      // independent of it.
      const StereoPair x = in / levels;
      StereoPair r = {0.0f, 0.0f};
      for (int32_t comb = 0; comb < kCombCount; ++comb) {
        StereoPair& cell = cells[comb][k];
        const StereoPair y = cell;
        StereoPair& state = states[comb];
        // A one-pole low-pass on the comb's delayed output: damping 0 passes the delayed value
        // straight through.
        state = keep * y + damping * state;
        cell = feedback * state + x + guard;
        r += y;
      }
      for (int32_t m = kCombCount; m < kFilterCount; ++m) {
        StereoPair& cell = cells[m][k];
        const StereoPair b = cell;
        cell = allPassFeedback * b + r + guard;
        // The all-pass output is the delayed value minus its input.
        r = b - r;
      }
      const StereoPair out = (x * dry + r * wet) * levels + guard;
      samples[2 * k] = out[0];
      samples[2 * k + 1] = out[1];
    }
    for (int32_t m = 0; m < kFilterCount; ++m) {
      positions_[m] += count;
      // A position can only reach its length exactly, since no stretch runs past a wrap.
      if (positions_[m] == kLengths[m]) positions_[m] = 0;
    }
    start += count;
  }
  for (int32_t comb = 0; comb < kCombCount; ++comb) damping_[comb] = states[comb];
  return 1;
}

const DeviceParam kReverbParams[] = {byteParam("dry", 0), byteParam("wet", 1),
                                     byteParam("feedback", 2), byteParam("damping", 3),
                                     byteParam("allpass", 4)};
const DeviceType kReverbType = {
    22,
    "reverb",
    "reverb: eight damped combs and four all-passes, rendered in every block",
    effectLayout(5, Gating::kAlwaysRendered),
    kReverbParams,
    std::size(kReverbParams),
    makeDevice<ReverbDevice>};

}  // namespace ruvo
