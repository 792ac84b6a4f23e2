// The show's three calls into the music engine, over one process-wide engine.
#include "music/engine.h"
#include "runtime/format.h"

namespace ruvo {

namespace {

struct Playback {
  MonotonicClock clock;
  AudioRing* ring = nullptr;
  bool onDevice = false;
  MusicEngine* engine = nullptr;
  bool started = false;
  char error[200] = {};
};

Playback& playback() {
  static Playback instance;  // lives until the process ends, like the engine itself
  return instance;
}

AudioRing* openRing(Playback& state) {
  AudioRing* ring = openDeviceRing();
  state.onDevice = ring != nullptr;
  if (ring != nullptr) return ring;
  // No audio device: a silent ring that follows the clock keeps the show's time running.
  return new VirtualRing(state.clock);
}

}  // namespace

bool startMusic(const uint8_t* song, uint32_t size, const DeviceFactory& factory) {
  Playback& state = playback();
  if (state.started) return false;
  state.ring = openRing(state);
  state.engine = new MusicEngine();
  state.engine->attach(state.ring, &state.clock);
  SongError error;
  if (!state.engine->load(song, size, factory, error)) {
    formatString(state.error, "%s", error.message);
    return false;
  }
  state.started = state.engine->startThread();
  return state.started;
}

MusicTime musicClock() {
  Playback& state = playback();
  return state.started ? state.engine->musicClock() : MusicTime{};
}

void stopMusic() {
  Playback& state = playback();
  if (state.started) state.engine->stopThread();
}

const char* musicError() { return playback().error; }

bool musicOnDevice() { return playback().onDevice; }

uint32_t musicLateBlocks() {
  const Playback& state = playback();
  return state.ring != nullptr ? state.ring->lateBlocks() : 0;
}

}  // namespace ruvo
