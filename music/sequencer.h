// The sequencer: renders the device graph one block at a time.
//
// Every device renders into its own MixBuffer in render order; each output is mixed along the
// song's connections into later devices at level / 255, and device 0's buffer (the master bus) is
// the block's result. Which devices render depends on their type: instruments only between their
// start and end rows, a few effects always, every other effect only when something was routed
// into it during the block.
#pragma once

#include <cstdint>

#include "music/device.h"
#include "music/song.h"

namespace ruvo {

class Sequencer {
 public:
  // Allocates one MixBuffer per device and the activeInput flags, all zeroed. Call once after the
  // song is loaded; false when memory ran out.
  bool allocate(const Song& song);
  void release();

  // Renders `frames` frames (1..samplesPerRow, within one row) with `rowCounter` rows begun, and
  // writes frames x 2 interleaved floats to `output`.
  void renderBlock(float* output, int32_t frames, int32_t rowCounter);

  // A muted device still renders (its state moves on) but passes on silence, so its
  // destinations still render: what is left is the rest of the song without it.
  void setMuted(int32_t device, bool muted);

  // Whether device d renders in a block at `rowCounter` (reads activeInput for this block).
  bool rendersNow(int32_t device, int32_t rowCounter) const;
  bool activeInput(int32_t device) const { return activeInput_[device] != 0; }
  const float* buffer(int32_t device) const { return buffers_[device]->samples; }

 private:
  void clearBlock();
  void markWritten(int32_t device, int32_t samples);
  void route(int32_t source, int32_t samples);

  const Song* song_ = nullptr;
  MixBuffer** buffers_ = nullptr;
  int32_t* activeInput_ = nullptr;
  uint8_t* muted_ = nullptr;
  int32_t* written_ = nullptr;  // per buffer: how many samples may be nonzero
};

// dst[k] += src[k] x level for k below `samples`.
void mixInto(float* destination, const float* source, int32_t samples, float level);

}  // namespace ruvo
