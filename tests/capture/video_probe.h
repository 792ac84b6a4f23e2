// Reading back what the capture wrote, with libavformat and libavcodec: the streams' facts, the
// decoded pictures as RGBA and the decoded sound as 16-bit stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo::test {

struct VideoFacts {
  bool opened = false;
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  std::string pixelFormat;
  double frameRate = 0.0;
  int64_t pictures = 0;       // decoded, not as the header claims
  double videoSeconds = 0.0;  // the video stream's duration
  int audioRate = 0, audioChannels = 0;
  int64_t soundFrames = 0;    // decoded samples per channel, encoder priming left out
  double audioSeconds = 0.0;  // the audio stream's duration
  double audioStart = 0.0;    // the audio stream's start time
};

struct DecodedVideo {
  VideoFacts facts;
  std::vector<std::vector<uint8_t>> pictures;  // RGBA, facts.width x facts.height, top row first
  std::vector<int16_t> sound;                  // interleaved stereo
};

// Decodes the whole file (keep test files short).
DecodedVideo decodeVideo(const std::string& path);

// Peak signal-to-noise ratio of two RGBA pictures over their colour channels, in dB.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace ruvo::test
