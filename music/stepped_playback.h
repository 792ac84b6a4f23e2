// The song played against a clock that moves only when told: what a capture needs to give every
// frame exactly its show time and to record the sound that goes with it.
//
// The engine is the show's own (row ticks, blocks within rows, 16-bit ring writes, the music
// clock); only its ring and its counter are stepped instead of running in real time. As in the
// show, the output thread renders two seconds ahead of what is heard: at show time t the ring has
// played t + 2 s, the counter stands t + 2 s after the start, and the clock reads t.
#pragma once

#include <cstdint>
#include <vector>

#include "music/audio_ring.h"
#include "music/engine.h"

namespace ruvo {

// What the output thread wrote into the ring during one advance, as song frames.
struct WrittenSound {
  const int16_t* samples = nullptr;  // interleaved stereo
  uint64_t firstFrame = 0;           // song frame of samples[0] (0 is the song's first frame)
  uint32_t frames = 0;
};

class SteppedPlayback {
 public:
  // The counter's rate: a power of two, so that the clock's sums of counter differences are exact.
  static constexpr uint64_t kCounterFrequency = 1ull << 20;

  SteppedPlayback();
  SteppedPlayback(const SteppedPlayback&) = delete;
  SteppedPlayback& operator=(const SteppedPlayback&) = delete;

  // Loads the song and starts it (row 0 begins before any audio exists, as on the thread). The
  // bytes must outlive the playback: the engine reads the song's tables where they stand.
  bool load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, SongError& error);

  // Moves ring and counter on to where the music clock reads `ms` and returns that reading. Time
  // never goes back: an earlier `ms` than the last only reads the clock again.
  MusicTime advanceTo(uint32_t ms);
  // What the last advance wrote (valid until the next one).
  WrittenSound lastWritten() const;
  // Song frames written so far.
  uint64_t framesWritten() const { return framesWritten_; }

  MusicEngine& engine() { return engine_; }

  // Where ring and counter stand when the clock reads `ms` (frames the ring has played, counter
  // ticks since the start).
  static uint64_t ringFramesAt(uint32_t ms);
  static uint64_t counterAt(uint32_t ms);

 private:
  void playRing(uint64_t frames);

  SteppedRing ring_;
  VirtualClock clock_{kCounterFrequency};
  MusicEngine engine_;
  uint64_t ringFramesPlayed_ = 0;
  uint64_t framesWritten_ = 0;
  std::vector<int16_t> written_;
  uint64_t writtenFirstFrame_ = 0;
};

}  // namespace ruvo
