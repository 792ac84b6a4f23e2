// Offline rendering: the song through the output thread's own path (row ticks, blocks within
// rows, 16-bit conversion with the master gain) into a caller's buffer, as fast as the machine
// allows. The ring is a stepped one that this renderer advances itself, so the result is exact
// whatever the machine's speed.
#pragma once

#include <cstdint>

#include "music/audio_ring.h"
#include "music/engine.h"

namespace ruvo {

class OfflineRenderer {
 public:
  OfflineRenderer();
  bool load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, SongError& error);
  // Renders the next `frames` frames of the song, from its first frame on, as interleaved 16-bit
  // stereo into `output` (frames x 2 values).
  void render(int16_t* output, uint32_t frames);
  uint64_t framesDone() const { return framesDone_; }
  MusicEngine& engine() { return engine_; }

 private:
  void renderChunk(int16_t* output, uint32_t frames);

  SteppedRing ring_;
  VirtualClock clock_{kSampleRate};  // one tick per frame
  MusicEngine engine_;
  uint64_t framesDone_ = 0;
};

// Renders the first `frames` frames of a song into `output`. `muted` lists devices (count of them)
// whose output is silenced. False with `error` filled when the song cannot be loaded.
bool renderSongOffline(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory,
                       int16_t* output, uint32_t frames, const int32_t* muted, int32_t mutedCount,
                       SongError& error);

}  // namespace ruvo
