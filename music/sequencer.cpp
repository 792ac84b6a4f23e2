#include "music/sequencer.h"

#include <cstring>

#include "runtime/heap.h"

namespace ruvo {

namespace {

// The block loops below run for every device in every block; they use the C library's block
// operations and four-float vectors, which the compiler's default optimisation level does not
// produce from plain loops. Each float is computed exactly as in the plain loop.
using FloatQuad = float __attribute__((vector_size(16)));

void clearSamples(float* samples, int32_t count) {
  std::memset(samples, 0, static_cast<size_t>(count) * sizeof(float));
}

}  // namespace

bool Sequencer::allocate(const Song& song) {
  song_ = &song;
  uint32_t count = static_cast<uint32_t>(song.deviceCount);
  buffers_ = static_cast<MixBuffer**>(allocArray(count, sizeof(MixBuffer*)));
  activeInput_ = static_cast<int32_t*>(allocArray(count, sizeof(int32_t)));
  muted_ = static_cast<uint8_t*>(allocArray(count, 1));
  written_ = static_cast<int32_t*>(allocArray(count, sizeof(int32_t)));
  if (!buffers_ || !activeInput_ || !muted_ || !written_) return false;
  for (uint32_t i = 0; i < count; ++i) {
    buffers_[i] = static_cast<MixBuffer*>(allocZeroed(sizeof(MixBuffer)));
    if (buffers_[i] == nullptr) return false;
  }
  return true;
}

void Sequencer::release() {
  if (buffers_ != nullptr) {
    for (int32_t i = 0; i < song_->deviceCount; ++i) {
      if (buffers_[i] != nullptr) freeBlock(buffers_[i]);
    }
    freeBlock(buffers_);
  }
  if (activeInput_ != nullptr) freeBlock(activeInput_);
  if (muted_ != nullptr) freeBlock(muted_);
  if (written_ != nullptr) freeBlock(written_);
  buffers_ = nullptr;
  activeInput_ = nullptr;
  muted_ = nullptr;
  written_ = nullptr;
}

void Sequencer::setMuted(int32_t device, bool muted) { muted_[device] = muted ? 1 : 0; }

bool Sequencer::rendersNow(int32_t device, int32_t rowCounter) const {
  const Gating gating = song_->records[device].gating;
  if (gating == Gating::kRowGated && song_->startRow[device] <= rowCounter &&
      rowCounter <= song_->endRow[device]) {
    return true;
  }
  if (gating == Gating::kAlwaysRendered) return true;
  return activeInput_[device] != 0;
}

// Every buffer starts the block as zeros. Only the samples written since the last clear can be
// anything else, so only those are cleared: most devices do not render in most blocks.
void Sequencer::clearBlock() {
  for (int32_t i = 0; i < song_->deviceCount; ++i) {
    if (written_[i] > 0) clearSamples(buffers_[i]->samples, written_[i]);
    written_[i] = 0;
    activeInput_[i] = 0;
  }
}

void Sequencer::markWritten(int32_t device, int32_t samples) {
  if (written_[device] < samples) written_[device] = samples;
}

void Sequencer::route(int32_t source, int32_t samples) {
  const float* from = buffers_[source]->samples;
  for (int32_t c = 0; c < song_->connectionCount; ++c) {
    const Connection& connection = song_->connections[c];
    if (connection.source != source) continue;
    float level = static_cast<float>(connection.level / 255.0);
    mixInto(buffers_[connection.destination]->samples, from, samples, level);
    markWritten(connection.destination, samples);
    activeInput_[connection.destination] = 1;  // even at level 0: the destination still renders
  }
}

void Sequencer::renderBlock(float* output, int32_t frames, int32_t rowCounter) {
  const int32_t samples = frames * 2;
  clearBlock();
  for (int32_t k = 0; k + 1 < song_->deviceCount; ++k) {
    const int32_t d = song_->renderOrder[k];
    if (!rendersNow(d, rowCounter)) continue;
    float* buffer = buffers_[d]->samples;
    markWritten(d, samples);  // a device that returns 0 may still have written
    if (song_->devices[d]->render(buffer, frames, 1.0f) == 0) continue;
    if (muted_[d]) clearSamples(buffer, samples);
    route(d, samples);
  }
  if (muted_[0]) clearSamples(buffers_[0]->samples, samples);
  std::memcpy(output, buffers_[0]->samples, static_cast<size_t>(samples) * sizeof(float));
}

void mixInto(float* destination, const float* source, int32_t samples, float level) {
  int32_t k = 0;
  for (; k + 4 <= samples; k += 4) {
    FloatQuad to, from;
    std::memcpy(&to, destination + k, sizeof(to));
    std::memcpy(&from, source + k, sizeof(from));
    to += from * level;
    std::memcpy(destination + k, &to, sizeof(to));
  }
  for (; k < samples; ++k) destination[k] += source[k] * level;
}

}  // namespace ruvo
