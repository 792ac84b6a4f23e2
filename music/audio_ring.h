// The audio ring the output thread writes into, and the clock it is measured against.
//
// The ring is a looping 2-second buffer of 16-bit stereo frames whose play cursor advances with
// the audio heard. Writing goes through lock / unlock: a range that wraps past the end comes back
// as two regions, the second starting at the ring's beginning. Offsets and sizes are in bytes.
#pragma once

#include <atomic>
#include <cstdint>

namespace ruvo {

constexpr uint32_t kRingFrames = 88200;
constexpr uint32_t kFrameBytes = 4;  // two 16-bit channels
constexpr uint32_t kRingBytes = kRingFrames * kFrameBytes;

struct RingRegions {
  void* first = nullptr;
  uint32_t firstBytes = 0;
  void* second = nullptr;  // null unless the range wraps
  uint32_t secondBytes = 0;
};

class AudioRing {
 public:
  virtual ~AudioRing() = default;
  // Byte offset of the next frame to be heard, 0..kRingBytes-1.
  virtual uint32_t playCursor() = 0;
  // Locks `bytes` bytes starting at `offset`; false (and no regions) when the range is invalid.
  virtual bool lock(uint32_t offset, uint32_t bytes, RingRegions& regions) = 0;
  virtual void unlock(const RingRegions& regions) = 0;
  // Starts looping playback from the cursor; false when the ring cannot play.
  virtual bool play() = 0;
  virtual void stop() = 0;
  // Blocks the player took past the last frame written: the play cursor overtook the writer and
  // the ring played stale audio. Rings whose player cannot tell report 0.
  virtual uint32_t lateBlocks() const { return 0; }
};

// A ring held in memory, zero-filled (silence) at construction. Playback is left to subclasses,
// which only decide how the play cursor moves.
class MemoryRing : public AudioRing {
 public:
  MemoryRing();
  ~MemoryRing() override;
  MemoryRing(const MemoryRing&) = delete;
  MemoryRing& operator=(const MemoryRing&) = delete;

  uint32_t playCursor() override { return cursor_.load(std::memory_order_acquire); }
  bool lock(uint32_t offset, uint32_t bytes, RingRegions& regions) override;
  // Publishes the writes made into the locked regions to the thread that plays the ring.
  void unlock(const RingRegions& regions) override {
    writtenFrames_.fetch_add((regions.firstBytes + regions.secondBytes) / kFrameBytes,
                             std::memory_order_relaxed);
    unlocks_.fetch_add(1, std::memory_order_release);
  }
  uint32_t lateBlocks() const override { return lateBlocks_.load(std::memory_order_relaxed); }
  bool play() override { return true; }
  void stop() override {}

  const int16_t* samples() const { return samples_; }
  int16_t* samples() { return samples_; }

 protected:
  void setCursor(uint32_t byteOffset) { cursor_.store(byteOffset, std::memory_order_release); }
  // A player calls this before reading samples, so every unlocked write is visible to it.
  void acquireWrites() const { (void)unlocks_.load(std::memory_order_acquire); }
  // A player calls this for every block it takes (player thread only). The ring starts full of
  // silence, so what can be played is one ring length plus everything written since; a block
  // reaching past that is late. Counts wrap after 27 hours of audio; the difference stays right.
  void notePlayed(uint32_t frames) {
    playedFrames_ += frames;
    const uint32_t playable = kRingFrames + writtenFrames_.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(playedFrames_ - playable) > 0) {
      lateBlocks_.fetch_add(1, std::memory_order_relaxed);
    }
  }

 private:
  int16_t* samples_ = nullptr;
  std::atomic<uint32_t> cursor_{0};
  std::atomic<uint32_t> unlocks_{0};
  std::atomic<uint32_t> writtenFrames_{0};
  std::atomic<uint32_t> lateBlocks_{0};
  uint32_t playedFrames_ = 0;
};

// A ring whose cursor moves only when the caller says so: offline rendering and tests.
class SteppedRing : public MemoryRing {
 public:
  void advance(uint32_t frames);
  void setCursorFrame(uint32_t frame) { setCursor((frame % kRingFrames) * kFrameBytes); }
};

// The monotonic counter the clock follows.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint64_t counter() = 0;
  virtual uint64_t frequency() = 0;  // counts per second
};

// The system's monotonic clock, in nanoseconds.
class MonotonicClock : public ClockSource {
 public:
  uint64_t counter() override;
  uint64_t frequency() override { return 1000000000ull; }
};

// A clock that shows what it is told: capture and tests. Counts `frequency` ticks a second
// (milliseconds unless told otherwise).
class VirtualClock : public ClockSource {
 public:
  explicit VirtualClock(uint64_t frequency = 1000) : frequency_(frequency) {}
  uint64_t counter() override { return ticks_.load(std::memory_order_acquire); }
  uint64_t frequency() override { return frequency_; }
  void set(uint64_t ticks) { ticks_.store(ticks, std::memory_order_release); }
  void advance(uint64_t ticks) { ticks_.fetch_add(ticks, std::memory_order_acq_rel); }

 private:
  uint64_t frequency_;
  std::atomic<uint64_t> ticks_{0};
};

// A ring with no device behind it: from play() on, its cursor follows a clock at 44100 frames a
// second, so the engine runs at real speed in silence.
class VirtualRing : public MemoryRing {
 public:
  explicit VirtualRing(ClockSource& clock) : clock_(clock) {}
  uint32_t playCursor() override;
  bool play() override;
  void stop() override;

 private:
  uint32_t cursorAt(uint64_t counter) const;

  ClockSource& clock_;
  std::atomic<bool> playing_{false};
  std::atomic<uint64_t> startCounter_{0};
  std::atomic<uint32_t> heldCursor_{0};
};

}  // namespace ruvo
