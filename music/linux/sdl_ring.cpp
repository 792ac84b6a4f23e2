// Linux platform parts: an SDL2 audio device playing from an emulated 2-second ring.
//
// The device pulls audio through a callback; the callback copies from the ring at the play cursor
// and moves the cursor on by what it consumed, so the cursor advances with the audio played,
// exactly as the engine expects of a hardware ring.
#include <SDL.h>
#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "music/engine.h"

namespace ruvo {

namespace {

class SdlRing : public MemoryRing {
 public:
  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystemOpen_ = true;
    SDL_AudioSpec wanted = {};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlRing::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained = {};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // SDL converts if needed
    return device_ != 0;
  }

  ~SdlRing() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystemOpen_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool play() override {
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  void stop() override { SDL_PauseAudioDevice(device_, 1); }

 private:
  static void fill(void* userdata, Uint8* stream, int length) {
    static_cast<SdlRing*>(userdata)->consume(stream, static_cast<uint32_t>(length));
  }

  void consume(uint8_t* stream, uint32_t length) {
    acquireWrites();
    notePlayed(length / kFrameBytes);
    const auto* ring = reinterpret_cast<const uint8_t*>(samples());
    uint32_t cursor = playCursor();
    while (length > 0) {
      uint32_t chunk = kRingBytes - cursor < length ? kRingBytes - cursor : length;
      std::memcpy(stream, ring + cursor, chunk);
      stream += chunk;
      length -= chunk;
      cursor = (cursor + chunk) % kRingBytes;
    }
    setCursor(cursor);
  }

  SDL_AudioDeviceID device_ = 0;
  bool subsystemOpen_ = false;
};

}  // namespace

AudioRing* openDeviceRing() {
  auto* ring = new SdlRing();
  if (ring->open()) return ring;
  delete ring;
  return nullptr;
}

void raiseAudioThreadPriority() {
  sched_param parameters = {};
  parameters.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;  // above every normal thread
  // Needs privileges most users lack; the thread simply keeps its normal priority then.
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}

}  // namespace ruvo
