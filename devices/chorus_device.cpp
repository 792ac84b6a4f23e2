#include "devices/chorus_device.h"

#include <bit>
#include <cstdint>
#include <iterator>

#include "devices/dsp.h"
#include "music/device_factory.h"
#include "runtime/fast_trig.h"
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

constexpr uint32_t kTruncatableBits = 0x4f000000u;  // 2^31 as a float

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
// lets the taps share the LFO: all taps advance their phases in step, so a tap that starts from
// the phase the last pass started from reuses that pass's sines.
void ChorusDevice::renderChannel(const ChorusSettings& s, float* chunk, int32_t count,
                                 int32_t channel) {
  const double offset = channel == 1 ? s.rightOffset : 0.0;
  double sums[kChunkFrames];
  double sines[kChunkFrames];
  for (int32_t k = 0; k < count; ++k) sums[k] = 0.0;
  // The phase (bits) the LFO pass last started from, and where it ended: a tap starting there
  // steps through the same phases, so it reuses the sines and needs no pass of its own.
  uint64_t passStart = 0;
  double passEnd = 0.0;
  for (int32_t j = 0; j < s.taps; ++j) {
    ChorusTap& tap = taps_[2 * j + channel];
    // The LFO first, so that the delay loop below makes no calls.
    if (j == 0 || std::bit_cast<uint64_t>(tap.phase) != passStart) {
      passStart = std::bit_cast<uint64_t>(tap.phase);
      double phase = tap.phase;
      for (int32_t k = 0; k < count; ++k) {
        phase += s.rate;
        sines[k] = phase + offset;
      }
      sineArray(sines, count, sines);
      passEnd = phase;
    }
    tap.phase = passEnd;
    delayTap(s, tap, j, sines, chunk, count, channel, sums);
  }
  for (int32_t k = 0; k < count; ++k) chunk[2 * k + channel] = toFloat(sums[k]);
}

// The arithmetic of a tap's steps once the line has been read: `inputs` steps by two floats.
// Each value is computed as in the step-by-step loop below.
void ChorusDevice::delayRun(const float* __restrict inputs, const float* __restrict olders,
                            const float* __restrict newers, const float* __restrict fractions,
                            int32_t count, const ChorusSettings& s, float* __restrict writes,
                            double* __restrict sums) {
  const double dry = s.dry, wet = s.wet, feedback = s.feedback;
  for (int32_t k = 0; k < count; ++k) {
    const double x = inputs[2 * k];
    const double a = olders[k];
    const double b = newers[k];
    const float d = toFloat(a + (b - a) * fractions[k]);
    const float y = toFloat(x * dry + static_cast<double>(d) * wet);
    writes[k] = toFloat(static_cast<double>(y) * feedback + x);
    sums[k] += y;
  }
}

// One tap's delay line over the chunk, adding the tap's outputs to `sums`.
void ChorusDevice::delayTap(const ChorusSettings& s, ChorusTap& tap, int32_t j, const double* sines,
                            const float* chunk, int32_t count, int32_t channel, double* sums) {
  const double dry = s.dry, wet = s.wet, depth = s.depth, feedback = s.feedback;
  // The delays first, in a pass of their own: each step of the loop below is a long chain of
  // roundings, and shorter chains let more steps run side by side.
  const double base = (s.baseDelay - j / 100.0) * kBaseDelayFrames;
  float delays[kChunkFrames];
  int32_t wholes[kChunkFrames];
  float fractions[kChunkFrames];
  for (int32_t k = 0; k < count; ++k) delays[k] = toFloat(sines[k] * depth * base + 1.0 + base);
  // Compared as bits: below 2^31's bits are exactly the floats from +0 up to 2^31; negative
  // values, infinities and NaN all lie above.
  uint32_t outside = 0;
  for (int32_t k = 0; k < count; ++k) {
    outside |= std::bit_cast<uint32_t>(delays[k]) >= kTruncatableBits ? 1u : 0u;
  }
  if (outside == 0) {
    // floor is the truncation for these, and the loop has no branch.
    for (int32_t k = 0; k < count; ++k) wholes[k] = static_cast<int32_t>(delays[k]);
  } else {
    for (int32_t k = 0; k < count; ++k) wholes[k] = floorToInt(delays[k]);
  }
  int32_t shortest = INT32_MAX, longest = INT32_MIN;
  for (int32_t k = 0; k < count; ++k) {
    fractions[k] = delays[k] - wholes[k];
    shortest = wholes[k] < shortest ? wholes[k] : shortest;
    longest = wholes[k] > longest ? wholes[k] : longest;
  }
  int32_t position = tap.position;
  float* line = tap.line;
  // When neither the write position nor any read (older and older + 1) wraps within the chunk,
  // and every read lies further back than the chunk's first write, the reads can all come first
  // and the rest of the step runs as array arithmetic.
  const int64_t firstRead = static_cast<int64_t>(position) - longest;
  const int64_t lastRead = static_cast<int64_t>(position) + count - shortest;  // older + 1
  if (position + count <= kLineLength && firstRead >= 0 && lastRead < kLineLength &&
      shortest > count) {
    float olders[kChunkFrames], newers[kChunkFrames];
    const float* reads = line + position;
    for (int32_t k = 0; k < count; ++k) {
      const float* older = reads + (k - wholes[k]);
      olders[k] = older[0];
      newers[k] = older[1];
    }
    delayRun(chunk + channel, olders, newers, fractions, count, s, line + position, sums);
    position += count;
    tap.position = position == kLineLength ? 0 : position;
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const double x = chunk[2 * k + channel];
    const int32_t older = ringIndex(position, wholes[k]);
    const double a = line[older];
    const double b = line[older + 1 == kLineLength ? 0 : older + 1];
    const float d = toFloat(a + (b - a) * fractions[k]);
    const float y = toFloat(x * dry + static_cast<double>(d) * wet);
    line[position] = toFloat(static_cast<double>(y) * feedback + x);
    position = position + 1 == kLineLength ? 0 : position + 1;
    sums[k] += y;
  }
  tap.position = position;
}

const DeviceParam kChorusParams[] = {byteParam("dry", 0),      byteParam("wet", 1),
                                     byteParam("delay", 2),    byteParam("depth", 3),
                                     byteParam("feedback", 4), byteParam("rate", 5),
                                     byteParam("offset", 6),   byteParam("taps", 7, 0, 6)};
const DeviceType kChorusType = {24,
                                "chorus",
                                "chorus: up to six swept taps per channel",
                                effectLayout(8),
                                kChorusParams,
                                std::size(kChorusParams),
                                makeDevice<ChorusDevice>};

}  // namespace ruvo
