/*
 * Derives the frame clock from music time: milliseconds, then seconds.
 */
#include "show/frame_clock.h"

namespace ruvo {

FrameClock frameClockFrom(const MusicTime& time) {
  const uint32_t ms = static_cast<uint32_t>(time.milliseconds);
  return {ms, static_cast<float>(ms) / 1000.0f};
}

}  // namespace ruvo
