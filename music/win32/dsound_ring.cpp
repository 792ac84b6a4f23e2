// The Windows audio device: a looping 2-second DirectSound buffer in the output format, filled
// with silence before it starts playing. DirectSound objects may be used from any thread, so the
// output thread writes and plays the ring while the main thread reads its play cursor.
#include <windows.h>
// After windows.h, which they build on.
#include <dsound.h>
#include <mmsystem.h>

#include <atomic>

#include "music/engine.h"
#include "runtime/probe.h"

namespace ruvo {

namespace {

// 16-bit stereo PCM at 44100 Hz, for the primary buffer and the ring alike.
WAVEFORMATEX outputFormat() {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.nAvgBytesPerSec = 44100 * kFrameBytes;
  format.nBlockAlign = kFrameBytes;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
  return format;
}

template <typename T>
void release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

class DirectSoundRing : public AudioRing {
 public:
  ~DirectSoundRing() override {
    release(ring_);
    release(primary_);
    release(sound_);
  }

  // The setup steps in order; the first that fails ends it.
  bool open() {
    // The cooperation window only matters to focus, which the ring ignores (global focus); a
    // process without a foreground window still gets sound through the desktop window.
    HWND window = GetForegroundWindow();
    if (window == nullptr) window = GetDesktopWindow();
    if (FAILED(DirectSoundCreate8(nullptr, &sound_, nullptr))) return false;
    if (FAILED(sound_->SetCooperativeLevel(window, DSSCL_PRIORITY))) return false;
    WAVEFORMATEX format = outputFormat();
    DSBUFFERDESC primary = {};
    primary.dwSize = sizeof(DSBUFFERDESC);
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(sound_->CreateSoundBuffer(&primary, &primary_, nullptr))) return false;
    if (FAILED(primary_->SetFormat(&format))) return false;
    DSBUFFERDESC ring = {};
    ring.dwSize = sizeof(DSBUFFERDESC);
    ring.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY;
    ring.dwBufferBytes = kRingBytes;
    ring.lpwfxFormat = &format;
    if (FAILED(sound_->CreateSoundBuffer(&ring, &ring_, nullptr))) return false;
    return fillWithSilence();
  }

  uint32_t playCursor() override {
    DWORD play = 0;
    // A failed read repeats the last cursor, which reads as nothing freed since then.
    if (FAILED(ring_->GetCurrentPosition(&play, nullptr))) return lastCursor_.load();
    lastCursor_.store(play % kRingBytes);
    return play % kRingBytes;
  }

  bool lock(uint32_t offset, uint32_t bytes, RingRegions& regions) override {
    regions = RingRegions{};
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    HRESULT result = ring_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (result == DSERR_BUFFERLOST && SUCCEEDED(ring_->Restore())) {
      result = ring_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    }
    if (FAILED(result) || first == nullptr) return false;
    regions.first = first;
    regions.firstBytes = firstBytes;
    regions.second = secondBytes > 0 ? second : nullptr;
    regions.secondBytes = regions.second != nullptr ? secondBytes : 0;
    return true;
  }

  void unlock(const RingRegions& regions) override {
    ring_->Unlock(regions.first, regions.firstBytes, regions.second, regions.secondBytes);
  }

  bool play() override { return SUCCEEDED(ring_->Play(0, 0, DSBPLAY_LOOPING)); }
  void stop() override { ring_->Stop(); }

 private:
  bool fillWithSilence() {
    void* first = nullptr;
    DWORD firstBytes = 0;
    if (FAILED(ring_->Lock(0, 0, &first, &firstBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
      return false;
    }
    ZeroMemory(first, firstBytes);
    ring_->Unlock(first, firstBytes, nullptr, 0);
    return true;
  }

  IDirectSound8* sound_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  IDirectSoundBuffer* ring_ = nullptr;
  std::atomic<uint32_t> lastCursor_{0};  // read by the output thread and the main thread
};

}  // namespace

AudioRing* openDeviceRing() {
  auto* ring = new DirectSoundRing();
  if (ring->open()) {
    probeEvent("audio ring: DirectSound, %u bytes of 16-bit stereo at 44100 Hz", kRingBytes);
    return ring;
  }
  probeEvent("audio ring: DirectSound could not be opened");
  delete ring;  // no audio device: the engine runs on its silent ring instead
  return nullptr;
}

}  // namespace ruvo
