#include "devices/chorus_device.h"

#include "devices/dsp.h"
#include "runtime/heap.h"
#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr double kBaseDelayFrames = 14112.0;

ChorusSettings convert(const uint8_t* p) {
  ChorusSettings s;
  s.dry = toFloat(p[0] / 255.0);
  s.wet = toFloat(p[1] / 255.0);
  s.baseDelay = toFloat(p[2] / 255.0);
  s.depth = toFloat(p[3] / 255.0);
  s.feedback = toFloat(p[4] / 255.0);
  s.rate = toFloat(static_cast<double>(toFloat(p[5] / 255.0)) / 44100.0 * 10.0);
  s.rightOffset = toFloat((p[6] - 1) / 255.0 * static_cast<double>(3.14f) * 0.5);
  s.taps = p[7] < ChorusDevice::kMaxTaps ? p[7] : ChorusDevice::kMaxTaps;
  return s;
}

// Ring index `back` entries before `position`. The song's delays stay within the line, so one
// conditional add is enough; any other integer is still wrapped into the line.
int32_t ringIndex(int32_t position, int32_t back) {
  int32_t index = position - back;
  if (index >= 0 && index < ChorusDevice::kLineLength) return index;
  index %= ChorusDevice::kLineLength;
  return index < 0 ? index + ChorusDevice::kLineLength : index;
}

// floor(t) as an integer. For t >= 0 it is the truncation; the runtime's floor gives the same
// there and handles the rest.
int32_t floorToInt(float t) {
  return t >= 0.0f ? static_cast<int32_t>(t) : truncateInt(floorValue(t));
}

}  // namespace

ChorusDevice::ChorusDevice(const DeviceRecord& record) : Device(record) {
  for (ChorusTap& tap : taps_) {
    tap.line = static_cast<float*>(allocArray(kLineLength, sizeof(float)));
  }
}

int32_t ChorusDevice::render(float* buffer, int32_t frames, float level) {
  const ChorusSettings s = convert(params);
  for (int32_t start = 0; start < frames; start += kChunkFrames) {
    const int32_t count = frames - start < kChunkFrames ? frames - start : kChunkFrames;
    float* chunk = buffer + 2 * start;
    for (int32_t channel = 0; channel < 2; ++channel) renderChannel(s, chunk, count, channel);
  }
  return 1;
}

// Every tap of one channel over a chunk of frames. Taps are independent apart from the sum, so
// running them one after another gives the same values as running them frame by frame, and it
// lets the taps share the LFO: all taps advance their phases in step, so a tap whose phase
// equals the first tap's at a frame reuses that frame's sine.
void ChorusDevice::renderChannel(const ChorusSettings& s, float* chunk, int32_t count,
                                 int32_t channel) {
  const double offset = channel == 1 ? s.rightOffset : 0.0;
  const double dry = s.dry, wet = s.wet, depth = s.depth, feedback = s.feedback;
  double sums[kChunkFrames];
  double phases[kChunkFrames];
  double sines[kChunkFrames];
  for (int32_t k = 0; k < count; ++k) sums[k] = 0.0;
  for (int32_t j = 0; j < s.taps; ++j) {
    ChorusTap& tap = taps_[2 * j + channel];
    // The LFO first, so that the delay loop below makes no calls.
    double phase = tap.phase;
    for (int32_t k = 0; k < count; ++k) {
      phase += s.rate;
      if (j == 0 || phase != phases[k]) {
        phases[k] = phase;
        sines[k] = sine(phase + offset);
      }
    }
    tap.phase = phase;
    // The delays next, in a pass of their own: each step of the loop below is a long chain of
    // roundings, and shorter chains let more steps run side by side.
    const double base = (s.baseDelay - j / 100.0) * kBaseDelayFrames;
    float delays[kChunkFrames];
    int32_t wholes[kChunkFrames];
    for (int32_t k = 0; k < count; ++k) {
      delays[k] = toFloat(sines[k] * depth * base + 1.0 + base);
      wholes[k] = floorToInt(delays[k]);
    }
    int32_t position = tap.position;
    float* line = tap.line;
    for (int32_t k = 0; k < count; ++k) {
      const double x = chunk[2 * k + channel];
      const float t = delays[k];
      const int32_t whole = wholes[k];
      const int32_t older = ringIndex(position, whole);
      const double a = line[older];
      const double b = line[older + 1 == kLineLength ? 0 : older + 1];
      const float d = toFloat(a + (b - a) * (t - whole));
      const float y = toFloat(x * dry + static_cast<double>(d) * wet);
      line[position] = toFloat(static_cast<double>(y) * feedback + x);
      position = position + 1 == kLineLength ? 0 : position + 1;
      sums[k] += y;
    }
    tap.position = position;
  }
  for (int32_t k = 0; k < count; ++k) chunk[2 * k + channel] = toFloat(sums[k]);
}

}  // namespace ruvo
