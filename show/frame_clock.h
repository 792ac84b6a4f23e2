// The show's time base, read once per frame from the music clock.
#pragma once

#include <cstdint>

#include "music/engine.h"

namespace ruvo {

constexpr float kShowSeconds = 30.0f;
constexpr float kTitleStartSeconds = 24.0f;

struct FrameClock {
  uint32_t ms;  // low 32 bits of the music clock
  float t;      // seconds
};

FrameClock frameClockFrom(const MusicTime& time);
inline bool showHasEnded(const FrameClock& clock) { return clock.t >= kShowSeconds; }
// t = 24 exactly is still a scene frame; the title starts with the first frame after it.
inline bool isTitleFrame(const FrameClock& clock) { return clock.t > kTitleStartSeconds; }

}  // namespace ruvo
