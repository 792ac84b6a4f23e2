#include "devices/glitch_device.h"

#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/heap.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr int32_t kTrigger = 0;
constexpr uint32_t kFadeFrames = 100;

}  // namespace

GlitchDevice::GlitchDevice(const DeviceRecord& record) : Device(record) {
  recording_ = static_cast<float*>(allocArray(2 * kRecordFrames, sizeof(float)));
  // No trigger pending, and gate and loop have valid lengths before the first row sets them.
  params[kTrigger] = KEEP_VALUE;
  params[1] = 1;
  params[2] = 1;
}

void GlitchDevice::restart() {
  counter_ = 0;
  headA_ = headB_ = grainStart_ = 0.0f;
  crossfade_ = 0;
  mode_ = params[kTrigger];
  params[kTrigger] = KEEP_VALUE;
}

void GlitchDevice::record(const float* frame, uint32_t n, int32_t limit) {
  if (n >= static_cast<uint32_t>(limit)) return;
  recording_[2 * n] = frame[0];
  recording_[2 * n + 1] = frame[1];
}

// On for half a period, then a 100-frame fade out, silence, and a fade in over the period's last
// 99 frames. A zero length (outside what songs produce) passes the signal.
void GlitchDevice::gate(float* frame, uint32_t n) const {
  const uint32_t c = params[1] * 88u;
  if (c == 0) return;
  const uint32_t k = n % (2 * c);
  if (k < c) return;
  double gain;
  if (k - c < kFadeFrames) {
    gain = toFloat((static_cast<double>(c) - k + 100.0) / 100.0);
  } else if (2 * c - k < kFadeFrames) {
    gain = toFloat((static_cast<double>(k) + 100.0 - 2.0 * c) / 100.0);
  } else {
    frame[0] = frame[1] = 0.0f;
    return;
  }
  frame[0] = toFloat(frame[0] * gain);
  frame[1] = toFloat(frame[1] * gain);
}

// Records the first second and repeats its first c frames, forward or back and forth.
void GlitchDevice::loop(float* frame, uint32_t n) {
  record(frame, n, kLoopRecordFrames);
  const uint32_t c = params[2] * 88u;
  if (c == 0) return;
  uint32_t index;
  if (params[3] == 0) {
    index = n % c;
  } else if (params[3] == 1) {
    index = n % (2 * c) < c ? n % c : c - n % c;
  } else {
    return;
  }
  frame[0] = recording_[2 * index];
  frame[1] = recording_[2 * index + 1];
}

// Every `hold` frames takes the input, truncated toward zero to a multiple of step / 65536.
void GlitchDevice::crush(float* frame, uint32_t n, float level) {
  // A hold of 0 (outside what songs produce) takes a new value every frame.
  const uint32_t hold = params[5] == 0 ? 1 : params[5];
  if (n % hold == 0) {
    const int32_t step = static_cast<int32_t>(1u << (params[4] & 31));
    for (int32_t c = 0; c < 2; ++c) {
      const float h = toFloat(static_cast<double>(frame[c]) / level);
      const int32_t m = truncateInt(static_cast<double>(h) * 65536.0);
      const int32_t quantized = (m / step) * step;
      held_[c] = toFloat(quantized * (1.0 / 65536.0) * level);
    }
  }
  frame[0] = held_[0];
  frame[1] = held_[1];
}

// Replays grains of g frames from a grain start that advances p6 / 254 frames per frame,
// crossfading over 64 frames from the old grain (head B) to the new one (head A).
void GlitchDevice::stretch(float* frame, uint32_t n) {
  record(frame, n, kStretchRecordFrames);
  const uint32_t grain = params[7] * 8u;
  // A grain length of 0 (outside what songs produce) passes the signal.
  if (grain == 0) return;
  if (n % grain == 0) {
    crossfade_ = 0;
    headB_ = headA_;
    headA_ = grainStart_;
  }
  if (headA_ < kStretchRecordFrames) {
    const int32_t u = crossfade_ < kCrossfadeFrames ? crossfade_ : kCrossfadeFrames;
    ++crossfade_;
    const double v = toFloat(u * (1.0 / kCrossfadeFrames));
    // Nothing is ever recorded past the stretch region, so an old grain that ran beyond it is
    // silence. Reading it there could leave the buffer: head A keeps counting while silent and
    // hands its position to head B at the next jump.
    static constexpr float kSilentFrame[2] = {0.0f, 0.0f};
    const float* a = recording_ + 2 * truncateInt(headA_);
    const float* b =
        headB_ < kStretchRecordFrames ? recording_ + 2 * truncateInt(headB_) : kSilentFrame;
    frame[0] = toFloat(a[0] * v + b[0] * (1.0 - v));
    frame[1] = toFloat(a[1] * v + b[1] * (1.0 - v));
  } else {
    frame[0] = frame[1] = 0.0f;
  }
  headA_ += 1.0f;
  headB_ += 1.0f;
  grainStart_ = toFloat(grainStart_ + params[6] / 254.0);
}

int32_t GlitchDevice::render(float* buffer, int32_t frames, float level) {
  if (params[kTrigger] != KEEP_VALUE) restart();
  for (int32_t k = 0; k < frames; ++k) {
    float* frame = buffer + 2 * k;
    const uint32_t n = counter_;
    switch (mode_) {
      case kGlitchGate:
        gate(frame, n);
        break;
      case kGlitchLoop:
        loop(frame, n);
        break;
      case kGlitchCrush:
        crush(frame, n, level);
        break;
      case kGlitchStretch:
        stretch(frame, n);
        break;
      default:
        break;
    }
    counter_ = n + 1;
  }
  return 1;
}

const ParamChoice kGlitchModes[] = {
    {"off", 0}, {"gate", 1}, {"loop", 2}, {"crush", 3}, {"stretch", 4}};
const ParamChoice kLoopDirections[] = {{"forward", 0}, {"pingpong", 1}};
const DeviceParam kGlitchParams[] = {choiceParam("mode", 0, kGlitchModes),
                                     byteParam("gate", 1, 1),
                                     byteParam("looplength", 2, 1),
                                     choiceParam("loopdir", 3, kLoopDirections),
                                     byteParam("crushstep", 4),
                                     byteParam("crushhold", 5, 1),
                                     byteParam("stretchspeed", 6),
                                     byteParam("grain", 7, 1)};
const DeviceType kGlitchType = {
    19,
    "glitch",
    "glitch: gate, loop, crusher or stretcher, restarted by each switch",
    effectLayout(8),
    kGlitchParams,
    std::size(kGlitchParams),
    makeDevice<GlitchDevice>};

}  // namespace ruvo
