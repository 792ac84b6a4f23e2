// The music engine's outer shell: row timing, the output thread, the 16-bit ring writes and the
// music clock.
//
// One pass of the output thread renders what the ring's play cursor has freed (never more than
// half the ring, never across a row start), converts it to 16-bit with the master gain, and starts
// a new row when the row's frames are done: every device is ticked and the tempo table row applied
// before any audio of the row exists. Because the ring is full of silence when it starts playing,
// every frame is heard one ring length (2 s) after it is written; the clock accounts for that.
//
// Shared between the output thread and the thread that reads the clock, without locks:
// writePosition, framesRendered, busy, the stop flag, bpm and rowsPerBeat (all atomic words).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "music/audio_ring.h"
#include "music/device_factory.h"
#include "music/sequencer.h"
#include "music/song.h"

namespace ruvo {

constexpr uint8_t kInitialMasterGain = 254;
constexpr int32_t kStopRun = 0;
constexpr int32_t kStopRequested = 1;
constexpr int32_t kStopFinished = -1;

struct MusicTime {
  uint32_t milliseconds = 0;
  float rowPosition = 0.0f;  // rows, with fraction, that the current tempo gives for milliseconds
};

// masterGain x sample x 127, truncated toward zero and clamped to the 16-bit range.
int16_t toPcm16(float sample, uint32_t masterGain);

class MusicEngine {
 public:
  MusicEngine();
  ~MusicEngine();
  MusicEngine(const MusicEngine&) = delete;
  MusicEngine& operator=(const MusicEngine&) = delete;

  // Loads the song and allocates the mix block and the devices' buffers. Call once.
  bool load(const uint8_t* bytes, uint32_t size, const DeviceFactory& factory, SongError& error);
  // The ring to write and the clock to follow; both are borrowed and must outlive the engine.
  void attach(AudioRing* ring, ClockSource* clock);

  // One pass of the output thread's loop, without its sleep.
  void renderPass();
  int32_t freeFrames();
  // Ends the current row at once and starts the next (every device ticked); the frames left in it
  // are never rendered. Lets a fuzzer reach many rows of a song with a few blocks in each.
  void skipRestOfRow();

  // Starts the output thread (plays the ring first; if that fails the thread ends at once).
  bool startThread();
  // Asks the thread to stop and waits until it has; returns at once when it never started or has
  // already ended.
  void stopThread();
  // Restarts the clock from the clock source's present counter (done when the thread starts).
  void startClock();
  // The position of the music being heard; never less than it returned before. Main thread only.
  MusicTime musicClock();

  const Song& song() const { return song_; }
  Sequencer& sequencer() { return sequencer_; }
  const float* mixBlock() const { return mixBlock_; }
  int32_t rowCounter() const { return rowCounter_; }
  int32_t samplesLeftInRow() const { return samplesLeftInRow_; }
  int32_t samplesPerRow() const { return samplesPerRow_; }
  int32_t blockLength() const { return blockLength_; }
  uint8_t masterGain() const { return masterGain_; }
  uint32_t bpm() const { return bpm_.load(std::memory_order_acquire); }
  uint32_t rowsPerBeat() const { return rowsPerBeat_.load(std::memory_order_acquire); }
  uint32_t writePosition() const { return writePosition_.load(std::memory_order_acquire); }
  int32_t framesRendered() const { return framesRendered_.load(std::memory_order_acquire); }
  int32_t stopFlag() const { return stopFlag_.load(std::memory_order_acquire); }

 private:
  void startRow();
  void applyTempoRow(int32_t row);
  void writeBlock(int32_t frames);
  void threadMain();
  int32_t framesHeard();
  // The pair the clock returns for `milliseconds`, with the row position at the current tempo.
  MusicTime timeAt(uint32_t milliseconds) const;

  Song song_;
  Sequencer sequencer_;
  bool loaded_ = false;
  float* mixBlock_ = nullptr;
  AudioRing* ring_ = nullptr;
  ClockSource* clock_ = nullptr;
  std::thread thread_;

  // Output thread only.
  int32_t samplesLeftInRow_ = 0;
  int32_t rowCounter_ = 0;
  int32_t blockLength_ = 0;
  int32_t samplesPerRow_ = 0;
  uint8_t masterGain_ = kInitialMasterGain;

  std::atomic<uint32_t> writePosition_{0};
  std::atomic<int32_t> framesRendered_{-static_cast<int32_t>(kRingFrames)};
  std::atomic<int32_t> busy_{0};
  std::atomic<int32_t> stopFlag_{kStopRun};
  std::atomic<uint32_t> bpm_{0};
  std::atomic<uint32_t> rowsPerBeat_{0};

  // Clock state, main thread only.
  uint64_t clockStart_ = 0;
  double clockSeconds_ = 0.0;
  int32_t clockCorrection_ = 0;
  uint32_t clockReturned_ = 0;  // the largest value musicClock has returned
};

// The process's one engine, as the show uses it. startMusic opens the audio device (or, when
// there is none, a silent ring that follows the monotonic clock, so the show still runs), loads
// the song and starts the output thread. musicClock reads 0 until the song has started or when it
// could not be loaded; stopMusic returns in every case.
bool startMusic(const uint8_t* song, uint32_t size, const DeviceFactory& factory);
MusicTime musicClock();
void stopMusic();
// What startMusic last reported, for a log line; empty on success.
const char* musicError();
// Whether the music plays on an audio device (not the silent ring), and how many blocks the
// device took before the output thread had written them (see AudioRing::lateBlocks).
bool musicOnDevice();
uint32_t musicLateBlocks();

// Platform parts: the audio device as a ring (null when none can be opened) and a best-effort raise
// of the calling thread's priority.
AudioRing* openDeviceRing();
void raiseAudioThreadPriority();

}  // namespace ruvo
