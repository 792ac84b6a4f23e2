#include "music/offline.h"

#include "runtime/format.h"
#include "runtime/heap.h"

namespace ruvo {

namespace {
// At most half the ring may be free at once (more reads as nothing to do).
constexpr uint32_t kChunkFrames = kRingFrames / 2;
}  // namespace

OfflineRenderer::OfflineRenderer() { engine_.attach(&ring_, &clock_); }

bool OfflineRenderer::load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory,
                           SongError& error) {
  if (!engine_.load(bytes, size, factory, error)) return false;
  engine_.renderPass();  // nothing is free yet: this starts row 0 before any audio exists
  return true;
}

void OfflineRenderer::render(int16_t* output, uint32_t frames) {
  while (frames > 0) {
    uint32_t chunk = frames < kChunkFrames ? frames : kChunkFrames;
    renderChunk(output, chunk);
    output += chunk * 2;
    frames -= chunk;
  }
}

void OfflineRenderer::renderChunk(int16_t* output, uint32_t frames) {
  uint32_t start = engine_.writePosition();
  ring_.advance(frames);
  while (engine_.freeFrames() > 0) engine_.renderPass();
  // What was just written is the song's next `frames` frames (the ring's lead of silence only
  // matters to a listener).
  const int16_t* ring = ring_.samples();
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t frame = (start + i) % kRingFrames;
    output[2 * i] = ring[2 * frame];
    output[2 * i + 1] = ring[2 * frame + 1];
  }
  clock_.advance(frames);
  framesDone_ += frames;
}

bool renderSongOffline(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory,
                       int16_t* output, uint32_t frames, const int32_t* muted, int32_t mutedCount,
                       SongError& error) {
  OfflineRenderer renderer;
  if (!renderer.load(bytes, size, factory, error)) return false;
  for (int32_t i = 0; i < mutedCount; ++i) {
    if (muted[i] < 0 || muted[i] >= renderer.engine().song().deviceCount) {
      formatString(error.message, "device %d to mute does not exist", muted[i]);
      return false;
    }
    renderer.engine().sequencer().setMuted(muted[i], true);
  }
  renderer.render(output, frames);
  return true;
}

}  // namespace ruvo
