#include "music/stepped_playback.h"

namespace ruvo {

namespace {
// More than half the ring free at once reads as nothing to do, so the ring moves in halves.
constexpr uint32_t kMostFramesPerStep = kRingFrames / 2;
constexpr uint64_t kLeadMilliseconds = 2000;  // the ring's length: rendered ahead of heard
}  // namespace

SteppedPlayback::SteppedPlayback() { engine_.attach(&ring_, &clock_); }

bool SteppedPlayback::load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory,
                           SongError& error) {
  if (!engine_.load(bytes, size, factory, error)) return false;
  clock_.set(0);
  engine_.startClock();
  engine_.renderPass();  // nothing is free yet: this starts row 0
  return true;
}

uint64_t SteppedPlayback::ringFramesAt(uint32_t ms) {
  // Rounded up: the frames heard then give at least ms (44.1 frames per millisecond), never one
  // less, so the audio position never disagrees with the counter.
  return ((static_cast<uint64_t>(ms) + kLeadMilliseconds) * 441 + 9) / 10;
}

uint64_t SteppedPlayback::counterAt(uint32_t ms) {
  // Just past (ms + 2000) / 1000 seconds: the clock truncates, and a counter exactly on the
  // millisecond could come out one below it after the conversion to milliseconds.
  return (static_cast<uint64_t>(ms) + kLeadMilliseconds) * kCounterFrequency / 1000 + 1;
}

MusicTime SteppedPlayback::advanceTo(uint32_t ms) {
  written_.clear();
  writtenFirstFrame_ = framesWritten_;
  const uint64_t ringTarget = ringFramesAt(ms);
  if (ringTarget > ringFramesPlayed_) playRing(ringTarget - ringFramesPlayed_);
  const uint64_t counter = counterAt(ms);
  if (counter > clock_.counter()) clock_.set(counter);
  return engine_.musicClock();
}

void SteppedPlayback::playRing(uint64_t frames) {
  while (frames > 0) {
    const uint32_t step =
        static_cast<uint32_t>(frames < kMostFramesPerStep ? frames : kMostFramesPerStep);
    const uint32_t start = engine_.writePosition();
    ring_.advance(step);
    while (engine_.freeFrames() > 0) engine_.renderPass();
    // The ring's played part is written again at once: exactly `step` frames, from `start`.
    const int16_t* ring = ring_.samples();
    for (uint32_t i = 0; i < step; ++i) {
      const uint32_t frame = (start + i) % kRingFrames;
      written_.push_back(ring[2 * frame]);
      written_.push_back(ring[2 * frame + 1]);
    }
    framesWritten_ += step;
    ringFramesPlayed_ += step;
    frames -= step;
  }
}

WrittenSound SteppedPlayback::lastWritten() const {
  return {written_.data(), writtenFirstFrame_, static_cast<uint32_t>(written_.size() / 2)};
}

}  // namespace ruvo
