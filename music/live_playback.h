// A song played into an audio ring only a short lead ahead of what is heard, so that it can be
// replaced while it plays: an edited song takes over within the lead, from a chosen row, and rows
// can repeat. Everything runs on the caller's thread (fill() every few milliseconds); the ring's
// player only reads what fill() unlocked.
//
// A song starts at a row by ticking every device through the rows before it without sound, then
// rendering the last few of them silently, so notes and echoes that reach into the row are there.
// Each song is made in a HeapArena of its own that ends with it: blocks other code makes with
// allocZeroed on this thread while a song plays go with that song.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "music/audio_ring.h"
#include "music/device_factory.h"
#include "music/song.h"

namespace ruvo {

class LivePlayback {
 public:
  static constexpr uint32_t kDefaultLeadFrames = kSampleRate / 5;  // 0.2 s
  static constexpr int32_t kWarmUpRows = 8;
  static constexpr uint32_t kMostWarmUpFrames = kSampleRate / 2;

  struct Position {
    int32_t row = -1;   // -1 before anything of a song is heard
    uint32_t song = 0;  // 1 for the first song played, one more for each replacement
  };

  LivePlayback(AudioRing& ring, const DeviceFactory& factory,
               uint32_t leadFrames = kDefaultLeadFrames);
  ~LivePlayback();
  LivePlayback(const LivePlayback&) = delete;
  LivePlayback& operator=(const LivePlayback&) = delete;

  // Plays `bytes` from the start of `row` (a row outside the song: the loop's first row), from the
  // next frame written; what was written of the previous song before it is still heard. A song
  // that does not parse leaves the previous one playing and returns false with `error` filled.
  bool play(const std::vector<uint8_t>& bytes, int32_t row, SongError& error);
  // Rows first..last repeat; a last row past the song's end (or negative) means its last row.
  // Without a call the whole song repeats.
  void setLoop(int32_t first, int32_t last);

  // Writes the ring up to the lead ahead of its play cursor, then starts the ring playing.
  bool start();
  void stop();
  // Writes what the play cursor has made room for. Silence while no song plays.
  void fill();

  Position heard();
  // The row the next frame written belongs to (where a replacement continues); -1 without a song.
  int32_t rowAtWriteHead() const;
  // Rows of the song playing (0 without one).
  uint32_t rowCount() const;
  uint64_t framesHeard();
  uint64_t framesWritten() const { return written_; }
  // The device types the songs are made from.
  const DeviceFactory& factory() const { return factory_; }

 private:
  struct Instance;
  struct Segment {
    uint64_t firstFrame;
    Position position;
  };

  bool prepare(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t row, SongError& error);
  int32_t loopFirst() const;
  int32_t loopLast() const;
  void trackCursor();
  void writeFrames(const int16_t* samples, uint32_t frames);
  void noteRow();

  AudioRing& ring_;
  const DeviceFactory& factory_;
  uint32_t lead_;
  uint32_t randomStateAtStart_;
  std::unique_ptr<Instance> current_;
  uint32_t songNumber_ = 0;
  int32_t loopFirst_ = 0;
  int32_t loopLast_ = -1;
  uint32_t cursorBase_ = 0;  // ring frame of the first frame played
  uint32_t lastCursor_ = 0;
  uint64_t heard_ = 0;
  uint64_t written_ = 0;
  std::deque<Segment> segments_;
  std::vector<int16_t> scratch_;
};

}  // namespace ruvo
