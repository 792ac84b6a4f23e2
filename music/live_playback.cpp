/*
 * Plays songs into the ring only a short lead ahead of the play cursor, so a song can be swapped
 * or looped while it plays. play checks that a song has rows, then prepare builds a fresh Instance
 * (arena, shared bytes, renderer) and silently runs it up to the start row. fill counts the frames
 * the cursor has passed into heard_, renders up to heard_ plus the lead, and ends each render at a
 * row boundary so that segments_ records the first written frame of every row. heard() maps heard_
 * back through segments_ to the row and song now audible.
 */
#include "music/live_playback.h"

#include <algorithm>
#include <cstring>

#include "music/offline.h"
#include "runtime/format.h"
#include "runtime/heap.h"
#include "runtime/random.h"

namespace ruvo {

struct LivePlayback::Instance {
  explicit Instance(std::shared_ptr<const std::vector<uint8_t>> songBytes)
      : bytes(std::move(songBytes)) {}

  HeapArena arena;  // first: it must end after everything the song made in it
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  OfflineRenderer renderer;
};

namespace {

// startRow increments the counter as a row begins, so the row being rendered is one less: after
// load has started row 0 the counter is 1.
int32_t rowOf(MusicEngine& engine) { return engine.rowCounter() - 1; }

}  // namespace

// The lead is capped at half the ring and scratch_ holds at least 4096 interleaved stereo frames
// (two values each).
LivePlayback::LivePlayback(AudioRing& ring, const DeviceFactory& factory, uint32_t leadFrames)
    : ring_(ring),
      factory_(factory),
      lead_(std::min(leadFrames, kRingFrames / 2)),
      randomStateAtStart_(randomState()),
      scratch_(2 * static_cast<size_t>(lead_ > 4096 ? lead_ : 4096)) {
  // heard_ and written_ count frames from this ring frame, so frame written_ lands at (cursorBase_
  // + written_) mod kRingFrames.
  cursorBase_ = lastCursor_ = ring_.playCursor() / kFrameBytes;
}

LivePlayback::~LivePlayback() = default;

bool LivePlayback::play(const std::vector<uint8_t>& bytes, int32_t row, SongError& error) {
  Song parsed;
  // Parsed only to count rows and released at once; rejecting an empty song here leaves the
  // previous song untouched.
  if (!parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), factory_, parsed, error)) return false;
  const uint32_t rows = parsed.rowTotal;
  releaseSong(parsed);
  if (rows == 0) {
    formatString(error.message, "the song has no rows to play");
    return false;
  }
  // Raised before prepare, so even a failed load's segment carries the new song number.
  ++songNumber_;
  return prepare(std::make_shared<const std::vector<uint8_t>>(bytes), row, error);
}

bool LivePlayback::prepare(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t row,
                           SongError& error) {
  // Arenas end in the reverse order they began, so the old song ends before the new one is made.
  current_.reset();
  // Every song starts from the same generator state: it sounds the same each time, and the
  // engine tables made for the first song serve all of them.
  setRandomSeed(randomStateAtStart_);
  auto instance = std::make_unique<Instance>(std::move(bytes));
  const std::vector<uint8_t>& data = *instance->bytes;
  if (!instance->renderer.load(data.data(), static_cast<uint32_t>(data.size()), factory_, error)) {
    // current_ is already gone here: fill writes silence and heard reports row -1 of this song
    // from this frame on.
    segments_.push_back({written_, {-1, songNumber_}});
    return false;
  }
  current_ = std::move(instance);
  // With 64 rows and the default loop, row 70 starts at row 0.
  if (row < 0 || row > loopLast()) row = loopFirst();

  MusicEngine& engine = current_->renderer.engine();
  while (rowOf(engine) < row - kWarmUpRows) engine.skipRestOfRow();
  uint32_t warmed = 0;
  while (rowOf(engine) < row) {
    const uint32_t left = static_cast<uint32_t>(engine.samplesLeftInRow());
    if (warmed + left > kMostWarmUpFrames) {
      engine.skipRestOfRow();
      continue;
    }
    for (uint32_t done = 0; done < left;) {
      const uint32_t frames = std::min<uint32_t>(left - done, scratch_.size() / 2);
      current_->renderer.render(scratch_.data(), frames);
      done += frames;
    }
    warmed += left;
  }
  // Records the start row against written_, the next frame to be written.
  noteRow();
  return true;
}

void LivePlayback::setLoop(int32_t first, int32_t last) {
  loopFirst_ = first < 0 ? 0 : first;
  loopLast_ = last;
}

int32_t LivePlayback::loopFirst() const {
  const int32_t rows = static_cast<int32_t>(rowCount());
  return loopFirst_ < rows ? loopFirst_ : 0;
}

int32_t LivePlayback::loopLast() const {
  const int32_t rows = static_cast<int32_t>(rowCount());
  // With 64 rows, setLoop(10, -1) loops 10..63; setLoop(30, 5) gives 30..30.
  const int32_t last = loopLast_ < 0 || loopLast_ >= rows ? rows - 1 : loopLast_;
  return std::max(last, loopFirst());
}

bool LivePlayback::start() {
  // Filling first means the ring already holds the lead when the player starts.
  fill();
  return ring_.play();
}

void LivePlayback::stop() { ring_.stop(); }

void LivePlayback::fill() {
  trackCursor();
  if (written_ < heard_) written_ = heard_;  // a stall let the player overtake: skip ahead
  const uint64_t target = heard_ + lead_;
  while (written_ < target) {
    uint32_t frames =
        static_cast<uint32_t>(std::min<uint64_t>(target - written_, scratch_.size() / 2));
    if (current_) {
      MusicEngine& engine = current_->renderer.engine();
      // Ending each render at the row's end lets noteRow log a row change at the exact frame it
      // begins.
      frames = std::min(frames, static_cast<uint32_t>(engine.samplesLeftInRow()));
      current_->renderer.render(scratch_.data(), frames);
    } else {
      std::fill(scratch_.begin(), scratch_.begin() + 2 * frames, int16_t{0});
    }
    writeFrames(scratch_.data(), frames);
    // The engine has just started the row after the loop, so the song is rebuilt at the loop's
    // first row from the same shared bytes.
    if (current_ && rowAtWriteHead() > loopLast()) {
      SongError error;  // the bytes loaded before, so only memory can fail here: silence then
      prepare(current_->bytes, loopFirst(), error);
    } else if (current_) {
      noteRow();
    }
  }
}

void LivePlayback::writeFrames(const int16_t* samples, uint32_t frames) {
  RingRegions regions;
  const uint32_t offset =
      static_cast<uint32_t>((cursorBase_ + written_) % kRingFrames) * kFrameBytes;
  if (ring_.lock(offset, frames * kFrameBytes, regions)) {
    std::memcpy(regions.first, samples, regions.firstBytes);
    if (regions.second != nullptr) {
      std::memcpy(regions.second, reinterpret_cast<const uint8_t*>(samples) + regions.firstBytes,
                  regions.secondBytes);
    }
    ring_.unlock(regions);
  }
  // Advanced even when the lock fails, so written_ keeps pace with heard_.
  written_ += frames;
}

void LivePlayback::noteRow() {
  const Position position{rowAtWriteHead(), songNumber_};
  // Repeated positions merge, so segments_ only holds row or song changes.
  if (!segments_.empty() && segments_.back().position.row == position.row &&
      segments_.back().position.song == position.song) {
    return;
  }
  segments_.push_back({written_, position});
}

void LivePlayback::trackCursor() {
  const uint32_t cursor = ring_.playCursor() / kFrameBytes;
  // The cursor must be read more than once per ring length, or whole laps go uncounted.
  heard_ += (cursor + kRingFrames - lastCursor_) % kRingFrames;
  lastCursor_ = cursor;
}

uint64_t LivePlayback::framesHeard() {
  trackCursor();
  return heard_;
}

LivePlayback::Position LivePlayback::heard() {
  trackCursor();
  while (segments_.size() >= 2 && segments_[1].firstFrame <= heard_) segments_.pop_front();
  if (segments_.empty() || segments_.front().firstFrame > heard_) return {};
  return segments_.front().position;
}

int32_t LivePlayback::rowAtWriteHead() const {
  return current_ ? rowOf(current_->renderer.engine()) : -1;
}

uint32_t LivePlayback::rowCount() const {
  return current_ ? current_->renderer.engine().song().rowTotal : 0;
}

}  // namespace ruvo
