// Drum synthesizer (device type 1): three one-shot sections that rows trigger like pads, with the
// trigger byte as velocity: a swept sine tone (bass drum), noise blended with a swept sine
// (snare) and a noise burst (hi-hat). Writes the same mono signal to both channels.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/device_type.h"

namespace ruvo {

struct DrumTone {
  float amplitude, phase, sweepPosition, sweepRate, position, rate;
};

struct DrumSnare {
  float amplitude, phase, mix, sweepPosition, sweepRate, position, rate;
};

struct DrumHiHat {
  float amplitude, position, rate;
};

class DrumSynthDevice : public Device {
 public:
  // Pitch curves are read on a grid of this many frames, restarted at every block.
  static constexpr int32_t kPitchGrid = 8;

  static constexpr int32_t kRowWidth = 17;

  explicit DrumSynthDevice(const DeviceRecord& record) : Device(record) {}
  // The standard step over all 17 columns: the song format counts the three trigger columns as
  // one channel of the type, but they are parameters with the keep value like the others.
  void tick() override;
  // Returns 1 when any section sounded during the block. A section never triggered has
  // position and rate 0 and so counts as sounding (at amplitude 0).
  int32_t render(float* buffer, int32_t frames, float level) override;

  const DrumTone& tone() const { return tone_; }
  const uint8_t* parameters() const { return params; }

 private:
  void takeTriggers();

  DrumTone tone_ = {};
  DrumSnare snare_ = {};
  DrumHiHat hiHat_ = {};
};

extern const DeviceType kDrumSynthType;  // its type: number, name, framing, parameters

}  // namespace ruvo
