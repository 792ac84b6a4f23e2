/*
 * Stores the ring's samples in memory and moves its play cursor in one of two ways. SteppedRing
 * moves it only when the caller steps it. VirtualRing derives it from a clock: the counter at
 * play() plus the cursor held at the last stop(). Stopping freezes the position, and the next
 * play() resumes from it.
 */
#include "music/audio_ring.h"

#include <chrono>

#include "runtime/heap.h"

namespace ruvo {

// If allocation fails, samples_ stays null and lock refuses every range.
MemoryRing::MemoryRing() { samples_ = static_cast<int16_t*>(allocZeroed(kRingBytes)); }

MemoryRing::~MemoryRing() {
  if (samples_ != nullptr) freeBlock(samples_);
}

// The regions are cleared first, so a refused range returns none. Example: offset kRingBytes-8
// with 20 bytes gives 8 bytes at the end, then 12 from the start.
bool MemoryRing::lock(uint32_t offset, uint32_t bytes, RingRegions& regions) {
  regions = RingRegions{};
  if (samples_ == nullptr || offset >= kRingBytes || bytes > kRingBytes) return false;
  auto* base = reinterpret_cast<uint8_t*>(samples_);
  uint32_t tail = kRingBytes - offset;
  regions.first = base + offset;
  regions.firstBytes = bytes < tail ? bytes : tail;
  if (bytes > tail) {
    regions.second = base;
    regions.secondBytes = bytes - tail;
  }
  return true;
}

void SteppedRing::advance(uint32_t frames) {
  uint32_t frame = playCursor() / kFrameBytes;
  // Adding in 64 bits keeps a large step from wrapping before the modulo.
  setCursorFrame(static_cast<uint32_t>((frame + static_cast<uint64_t>(frames)) % kRingFrames));
}

uint64_t MonotonicClock::counter() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

uint32_t VirtualRing::cursorAt(uint64_t counter) const {
  uint64_t elapsed = counter - startCounter_.load(std::memory_order_acquire);
  uint64_t frequency = clock_.frequency();
  // Whole seconds and the remainder separately, so the product cannot overflow.
  uint64_t frames = (elapsed / frequency) * kRingFrames / 2 +
                    (elapsed % frequency) * (kRingFrames / 2) / frequency;
  uint32_t start = heldCursor_.load(std::memory_order_acquire) / kFrameBytes;
  return static_cast<uint32_t>((start + frames) % kRingFrames) * kFrameBytes;
}

uint32_t VirtualRing::playCursor() {
  if (!playing_.load(std::memory_order_acquire)) return heldCursor_.load(std::memory_order_acquire);
  return cursorAt(clock_.counter());
}

bool VirtualRing::play() {
  if (playing_.load(std::memory_order_acquire)) return true;
  // The counter is stored before the flag, so a reader that sees playing also sees its start.
  startCounter_.store(clock_.counter(), std::memory_order_release);
  playing_.store(true, std::memory_order_release);
  return true;
}

void VirtualRing::stop() {
  if (!playing_.load(std::memory_order_acquire)) return;
  // The current position is frozen, so playCursor returns it while stopped and play() resumes from
  // it.
  heldCursor_.store(cursorAt(clock_.counter()), std::memory_order_release);
  playing_.store(false, std::memory_order_release);
}

}  // namespace ruvo
