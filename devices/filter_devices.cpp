/*
 * Runs the filter and equalizer devices. tick recomputes coefficients only for column pairs the
 * row sets, and render streams the buffer through copies of the stored filter states. Those states
 * are written back, so the signal carries from block to block and coefficients change only at
 * rows.
 */
#include "devices/filter_devices.h"

#include <iterator>

#include "music/device_factory.h"

namespace ruvo {

namespace {

// A cutoff byte times this step gives hertz: 255 gives 44100 Hz, where setSvfCoefficients makes f
// = sin(pi / 2) = 1.
constexpr double kCutoffStep = 172.94118f;  // 44100 / 255 in single precision
// Cut amounts scale by 1/128: amount 0 gives the cut output alone, 64 lands halfway between it and
// the input, and 128 gives the input.
constexpr double kCutScale = 1.0 / 128.0;

bool touched(const uint8_t* row, int32_t a, int32_t b) {
  // A column holding KEEP_VALUE is left alone by the row, so either column being set means the
  // coefficients need recomputing.
  return row[a] != KEEP_VALUE || row[b] != KEEP_VALUE;
}

// One value through one equalizer band: an amount up to 128 blends toward the cut output (128 =
// unchanged), above 128 adds the boost output up to 20 times.
float equalizeBand(StateVariableFilter& filter, float v, uint8_t amount, int32_t cutOutput,
                   int32_t boostOutput) {
  if (amount <= 128) {
    const double c = processSvf(filter, v, cutOutput);
    return toFloat(c + (v - c) * amount * kCutScale);
  }
  // Amount 129 gives a gain of 20 / 127, about 0.16, and 255 gives 20.
  const double gain = toFloat((amount - 128) / 127.0 * 20.0);
  return toFloat(v + processSvf(filter, v, boostOutput) * gain);
}

}  // namespace

void FilterDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr || !touched(row, 1, 2)) return;
  setSvfCoefficients(filters_[0], toFloat(params[1] * kCutoffStep), toFloat(params[2] / 255.0));
  // The right filter takes only the coefficients, so its signal state is kept.
  filters_[1].f = filters_[0].f;
  filters_[1].q = filters_[0].q;
}

// The filters run on local copies: the buffer's floats could otherwise alias their states, and
// every step would go through memory.
int32_t FilterDevice::render(float* buffer, int32_t frames, float level) {
  // A mode above 4 reaches processSvf's default case and returns the notch output.
  const int32_t mode = params[0];
  StateVariableFilter left = filters_[0];
  StateVariableFilter right = filters_[1];
  for (int32_t k = 0; k < frames; ++k) {
    buffer[2 * k] = processSvf(left, buffer[2 * k], mode);
    buffer[2 * k + 1] = processSvf(right, buffer[2 * k + 1], mode);
  }
  filters_[0] = left;
  filters_[1] = right;
  return 1;
}

void EqualizerDevice::tick() {
  const uint8_t* row = beginRow();
  if (row == nullptr) return;
  if (touched(row, 3, 4)) {
    // The low band's cutoff is 2 x p3 Hz, at most 510 Hz. The middle and high bands use the filter
    // device's 44100 Hz scale.
    setSvfCoefficients(bands_[0], toFloat(2.0 * params[3]), toFloat(params[4] / 255.0));
  }
  if (touched(row, 5, 6)) {
    setSvfCoefficients(bands_[1], toFloat(params[5] / 255.0 * 44100.0), toFloat(params[6] / 255.0));
  }
  if (touched(row, 7, 8)) {
    setSvfCoefficients(bands_[2], toFloat(params[7] / 255.0 * 44100.0), toFloat(params[8] / 255.0));
  }
}

int32_t EqualizerDevice::render(float* buffer, int32_t frames, float level) {
  // Local copies, as in FilterDevice::render.
  StateVariableFilter low = bands_[0], middle = bands_[1], high = bands_[2];
  const uint8_t lowAmount = params[0], middleAmount = params[1], highAmount = params[2];
  for (int32_t i = 0; i < 2 * frames; ++i) {
    float v = buffer[i];
    // The low band cuts toward the high output and boosts with the low one; the middle band uses
    // notch and band, and the high band uses low and high.
    v = equalizeBand(low, v, lowAmount, kSvfHigh, kSvfLow);
    v = equalizeBand(middle, v, middleAmount, kSvfNotch, kSvfBand);
    v = equalizeBand(high, v, highAmount, kSvfLow, kSvfHigh);
    buffer[i] = v;
  }
  bands_[0] = low;
  bands_[1] = middle;
  bands_[2] = high;
  return 1;
}

const ParamChoice kFilterModes[] = {
    {"bypass", 0}, {"lowpass", 1}, {"highpass", 2}, {"bandpass", 3}, {"notch", 4}};
const DeviceParam kFilterParams[] = {choiceParam("mode", 0, kFilterModes), byteParam("cutoff", 1),
                                     byteParam("resonance", 2)};
const DeviceType kFilterType = {4,
                                "filter",
                                "filter: a state variable filter per channel",
                                effectLayout(3),
                                kFilterParams,
                                std::size(kFilterParams),
                                makeDevice<FilterDevice>};

const DeviceParam kEqualizerParams[] = {
    byteParam("low", 0),     byteParam("mid", 1),      byteParam("high", 2),
    byteParam("lowfreq", 3), byteParam("lowres", 4),   byteParam("midfreq", 5),
    byteParam("midres", 6),  byteParam("highfreq", 7), byteParam("highres", 8)};
const DeviceType kEqualizerType = {9,
                                   "equalizer",
                                   "equalizer: low, mid and high bands",
                                   effectLayout(9),
                                   kEqualizerParams,
                                   std::size(kEqualizerParams),
                                   makeDevice<EqualizerDevice>};

}  // namespace ruvo
