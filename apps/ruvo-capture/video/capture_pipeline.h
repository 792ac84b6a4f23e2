// A capture of the show to video: every frame drawn at exactly its show time on the calling
// thread (the one that owns the GPU context), while the frame before it is converted and encoded
// on a thread of its own; the soundtrack recorded sample-exact from the music engine as it plays
// against the stepped clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "apps/ruvo-capture/video/video_writer.h"
#include "music/stepped_playback.h"

namespace ruvo::capture {

constexpr uint32_t kSoundRate = 44100;

// The part of the show a capture covers, [fromMs, toMs), and its frame rate.
struct CaptureSpan {
  uint32_t fromMs = 0;
  uint32_t toMs = 30000;
  uint32_t fps = 30;

  // The frames whose show time lies in the span; frame n shows fromMs + n / fps seconds, in whole
  // milliseconds (the music clock's unit), rounded down.
  uint32_t FrameCount() const;
  uint32_t FrameTime(uint32_t frame) const;
  // The song frames the video's sound covers, [first, end).
  uint64_t FirstSoundFrame() const { return uint64_t{fromMs} * kSoundRate / 1000; }
  uint64_t EndSoundFrame() const { return uint64_t{toMs} * kSoundRate / 1000; }
};

// Where the pictures come from: the show itself, or a test's own pictures.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Draws the frame the show draws when the music clock reads `ms`.
  virtual void Draw(uint32_t ms) = 0;
  // Copies what the last Draw made into `rgba`: Width() x Height() pixels, top row first.
  virtual bool Read(uint8_t* rgba) = 0;
};

// Where a capture's time went, in seconds summed over its frames.
struct CaptureTimings {
  uint32_t frames = 0;
  double wall = 0.0;
  double music = 0.0;        // the engine rendering the soundtrack
  double drawing = 0.0;      // the frame's GPU work, up to and including waiting for it
  double readback = 0.0;     // copying the finished picture out (measured on spare reads)
  double encoderWait = 0.0;  // the renderer waiting for a free picture buffer
  EncodeTimings encode;      // on the encoding thread
};

using CaptureProgress = std::function<void(uint32_t framesDone)>;

// Captures `span` into an opened writer and finishes it. False with a one-line reason on failure
// (the writer's file is then incomplete and must be thrown away).
bool captureShow(FrameSource& source, SteppedPlayback& music, VideoWriter& writer,
                 const CaptureSpan& span, const CaptureProgress& progress, CaptureTimings& timings,
                 std::string& error);

}  // namespace ruvo::capture
