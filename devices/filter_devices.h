// Two effects on the state variable filter: FilterDevice (type 4), one filter per channel with a
// selectable output, and EqualizerDevice (type 9), three bands that each cut toward a filter
// output lacking the band or boost with a filtered copy.
#pragma once

#include <cstdint>

#include "devices/dsp.h"
#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

class FilterDevice : public Device {
 public:
  explicit FilterDevice(const DeviceRecord& record) : Device(record) {}
  // Recomputes the coefficients only when the row sets the cutoff or the resonance; a row that
  // changes only the output switches mode on the running filters.
  void tick() override;
  int32_t render(float* buffer, int32_t frames, float level) override;

  const StateVariableFilter& filter(int32_t channel) const { return filters_[channel]; }

 private:
  StateVariableFilter filters_[2] = {};
};

class EqualizerDevice : public Device {
 public:
  explicit EqualizerDevice(const DeviceRecord& record) : Device(record) {}
  void tick() override;
  // Runs the buffer as one stream in memory order: each band's single filter sees left and
  // right values alternately, so the channels are not independent.
  int32_t render(float* buffer, int32_t frames, float level) override;

  const StateVariableFilter& band(int32_t index) const { return bands_[index]; }

 private:
  StateVariableFilter bands_[3] = {};
};

extern const DeviceType kFilterType;     // its type: number, name, framing, parameters
extern const DeviceType kEqualizerType;  // its type: number, name, framing, parameters

}  // namespace ruvo
