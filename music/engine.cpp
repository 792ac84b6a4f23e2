#include "music/engine.h"

#include <chrono>

#include "runtime/format.h"
#include "runtime/heap.h"
#include "runtime/math.h"
#include "runtime/probe.h"

namespace ruvo {

namespace {

constexpr int32_t kPollMilliseconds = 3;
constexpr uint32_t kMostFreeFrames = kRingFrames / 2;  // more free than this means nothing to do
constexpr int32_t kClockStartMilliseconds = 2000;      // the ring's initial silence
constexpr int32_t kClockTolerance = 500;

void convertInto(int16_t* destination, const float* source, uint32_t samples, uint32_t gain) {
  for (uint32_t i = 0; i < samples; ++i) destination[i] = toPcm16(source[i], gain);
}

}  // namespace

int16_t toPcm16(float sample, uint32_t masterGain) {
  double v = static_cast<double>(masterGain) * static_cast<double>(sample) * 127.0;
  if (v != v) return 0;  // a device that produced NaN writes silence rather than garbage
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(truncateInt(v));
}

MusicEngine::MusicEngine() = default;

MusicEngine::~MusicEngine() {
  stopThread();
  if (loaded_) {
    sequencer_.release();
    releaseSong(song_);
  }
  if (mixBlock_ != nullptr) freeBlock(mixBlock_);
}

bool MusicEngine::load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory,
                       SongError& error) {
  if (loaded_) {
    formatString(error.message, "a song is already loaded");
    return false;
  }
  if (!loadSong(bytes, size, factory, song_, error)) return false;
  mixBlock_ = static_cast<float*>(allocZeroed(kRingBytes));
  loaded_ = true;
  if (mixBlock_ == nullptr || !sequencer_.allocate(song_)) {
    formatString(error.message, "out of memory for the mix buffers");
    return false;
  }
  bpm_.store(song_.bpm, std::memory_order_release);
  rowsPerBeat_.store(song_.rowsPerBeat, std::memory_order_release);
  samplesPerRow_ = song_.samplesPerRow;
  return true;
}

void MusicEngine::attach(AudioRing* ring, ClockSource* clock) {
  ring_ = ring;
  clock_ = clock;
}

int32_t MusicEngine::freeFrames() {
  uint32_t cursorFrame = ring_->playCursor() / kFrameBytes;
  uint32_t free =
      (cursorFrame - writePosition_.load(std::memory_order_acquire) + kRingFrames) % kRingFrames;
  return free > kMostFreeFrames ? 0 : static_cast<int32_t>(free);
}

void MusicEngine::renderPass() {
  int32_t n = freeFrames();
  if (samplesLeftInRow_ < n) n = samplesLeftInRow_;
  blockLength_ = n;
  if (n >= 1) {
    sequencer_.renderBlock(mixBlock_, n, rowCounter_);
    busy_.store(1, std::memory_order_release);
    writeBlock(n);
    writePosition_.store((writePosition_.load(std::memory_order_relaxed) + n) % kRingFrames,
                         std::memory_order_release);
    framesRendered_.fetch_add(n, std::memory_order_acq_rel);
    busy_.store(0, std::memory_order_release);
  }
  samplesLeftInRow_ -= n;
  if (samplesLeftInRow_ == 0) startRow();
}

void MusicEngine::skipRestOfRow() {
  samplesLeftInRow_ = 0;
  startRow();
}

void MusicEngine::writeBlock(int32_t frames) {
  RingRegions regions;
  uint32_t offset = writePosition_.load(std::memory_order_relaxed) * kFrameBytes;
  // A failed lock writes nothing; the positions still move on so the clock keeps running.
  if (!ring_->lock(offset, static_cast<uint32_t>(frames) * kFrameBytes, regions)) return;
  uint32_t firstSamples = regions.firstBytes / 2;
  convertInto(static_cast<int16_t*>(regions.first), mixBlock_, firstSamples, masterGain_);
  if (regions.second != nullptr) {
    convertInto(static_cast<int16_t*>(regions.second), mixBlock_ + firstSamples,
                regions.secondBytes / 2, masterGain_);
  }
  ring_->unlock(regions);
}

void MusicEngine::startRow() {
  for (int32_t d = 1; d < song_.deviceCount; ++d) song_.devices[d]->tick();
  if (rowCounter_ < song_.tempoRowCount) applyTempoRow(rowCounter_);
  ++rowCounter_;
  samplesLeftInRow_ = samplesPerRow_;
}

void MusicEngine::applyTempoRow(int32_t row) {
  uint8_t gain = song_.tempoGain[row];
  uint8_t rowsPerBeat = song_.tempoRowsPerBeat[row];
  uint8_t bpm = song_.tempoBpm[row];
  if (gain != KEEP_VALUE) masterGain_ = gain;
  if (rowsPerBeat != KEEP_VALUE) rowsPerBeat_.store(rowsPerBeat, std::memory_order_release);
  if (bpm != KEEP_VALUE) bpm_.store(bpm, std::memory_order_release);
  samplesPerRow_ = samplesPerRowFor(bpm_.load(std::memory_order_relaxed),
                                    rowsPerBeat_.load(std::memory_order_relaxed));
}

bool MusicEngine::startThread() {
  if (!loaded_ || ring_ == nullptr || thread_.joinable()) return false;
  // Set before the thread exists, so a stop request can never be overwritten by the thread.
  stopFlag_.store(kStopRun, std::memory_order_release);
  thread_ = std::thread([this] { threadMain(); });
  startClock();
  return true;
}

void MusicEngine::threadMain() {
  if (!ring_->play()) {
    probeEvent("audio ring failed to start playing");
    stopFlag_.store(kStopFinished, std::memory_order_release);
    return;
  }
  probeEvent("audio ring playing");
  raiseAudioThreadPriority();
  do {
    renderPass();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
  } while (stopFlag_.load(std::memory_order_acquire) == kStopRun);
  ring_->stop();
  stopFlag_.store(kStopFinished, std::memory_order_release);
}

void MusicEngine::stopThread() {
  if (!thread_.joinable()) return;
  int32_t running = kStopRun;
  stopFlag_.compare_exchange_strong(running, kStopRequested, std::memory_order_acq_rel);
  thread_.join();  // also the answer when the thread ended early
}

void MusicEngine::startClock() {
  clockStart_ = clock_ != nullptr ? clock_->counter() : 0;
  clockSeconds_ = 0.0;
  clockCorrection_ = 0;
  clockReturned_ = 0;
}

int32_t MusicEngine::framesHeard() {
  // A block written between the reads would pair a new writePosition with an old
  // framesRendered, or the reverse; read again until all come from the same state. busy is
  // checked again after writePosition: a block that began after the first check has already
  // moved writePosition but not yet framesRendered.
  for (;;) {
    int32_t frames = framesRendered_.load(std::memory_order_acquire);
    int32_t heard = frames;
    if (busy_.load(std::memory_order_acquire) == 0) {
      heard += freeFrames();
      if (busy_.load(std::memory_order_acquire) != 0) continue;
    }
    if (framesRendered_.load(std::memory_order_acquire) == frames) return heard;
  }
}

MusicTime MusicEngine::musicClock() {
  if (!loaded_ || ring_ == nullptr || clock_ == nullptr) return {};
  int32_t audioMs = truncateInt(framesHeard() / static_cast<double>(44.1f));
  if (audioMs <= 0) return timeAt(clockReturned_);
  uint64_t counter = clock_->counter();
  clockSeconds_ += static_cast<double>(counter - clockStart_) / clock_->frequency();
  clockStart_ = counter;
  int32_t r = truncateInt(clockSeconds_ * 1000.0 - kClockStartMilliseconds + clockCorrection_);
  if (r < 0) r = 0;
  if (absolute(r - audioMs) > kClockTolerance) clockCorrection_ += audioMs - r;
  // The correction may pull the counter's time back onto a play cursor that read too far ahead
  // (an unsteady cursor does). The show relies on a clock that never goes back, so the clock
  // holds its last value until the corrected time passes it.
  if (static_cast<uint32_t>(r) > clockReturned_) clockReturned_ = static_cast<uint32_t>(r);
  return timeAt(clockReturned_);
}

MusicTime MusicEngine::timeAt(uint32_t milliseconds) const {
  const uint32_t rowsTimesMs = rowsPerBeat() * bpm() * milliseconds;
  return {milliseconds, static_cast<float>(rowsTimesMs / 60000.0)};
}

}  // namespace ruvo
