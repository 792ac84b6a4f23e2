// An MP4 file of H.264 video (yuv420p) and AAC sound, written with the FFmpeg libraries into a
// stream the caller owns (so the file can be an exclusive temporary renamed into place later).
//
// Pictures come in as RGBA rows, top row first, and are numbered in arrival order: picture n is
// shown from n / fps seconds on. Sound comes in as 44100 Hz interleaved 16-bit stereo and starts
// at time 0 with the first picture. yuv420p needs even sides: a picture of an odd width or height
// is padded with one black column or row on the right or at the bottom.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ruvo::capture {

struct VideoFormat {
  int32_t width = 640;
  int32_t height = 360;
  int32_t fps = 30;
  // Encoders by their libavcodec names, tried in order; an empty list entry is never matched.
  const char* videoEncoder = "libx264";
  const char* audioEncoder = "aac";
};

// Time spent on this object's calls so far, in seconds.
struct EncodeTimings {
  double conversion = 0.0;  // RGBA to yuv420p (and sound to the encoder's format)
  double encoding = 0.0;    // both encoders and the muxer
};

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Sets up both encoders and writes the file header into `stream`, which must be seekable and
  // stay open until Finish. False with a one-line reason when an encoder is missing or refuses
  // the format.
  bool Open(std::FILE* stream, const VideoFormat& format, std::string& error);
  bool AddPicture(const uint8_t* rgba, int32_t rowBytes, std::string& error);
  bool AddSound(const int16_t* samples, uint32_t frames, std::string& error);
  // Drains both encoders and writes the file's index. The stream is left open.
  bool Finish(std::string& error);

  // The encoded picture's size (the format's, rounded up to even sides).
  int32_t EncodedWidth() const;
  int32_t EncodedHeight() const;
  const EncodeTimings& Timings() const { return timings_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  EncodeTimings timings_;
};

// Whether this libavcodec has an encoder of that name (for messages and tests).
bool hasEncoder(const char* name);

}  // namespace ruvo::capture
