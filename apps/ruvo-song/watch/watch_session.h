// What `ruvo-song play --watch` does with each save of the source: compile it and hand the song to
// the live playback, continuing from the row being played (or from a fixed row), inside the loop
// when there is one. A source that does not compile, or whose song does not load, leaves the last
// good song playing.
#pragma once

#include <cstdint>
#include <string>

#include "music/live_playback.h"

namespace ruvo::song_tool {

struct WatchOptions {
  std::string source;
  int32_t fromRow = -1;    // -1: continue from the row being played
  int32_t loopFirst = -1;  // -1: no loop, the whole song repeats
  int32_t loopLast = -1;
};

class WatchSession {
 public:
  WatchSession(LivePlayback& playback, const WatchOptions& options);

  // Compiles the source and plays it. False with `message` set to the one-line reason when it
  // cannot; true with `message` saying what plays from which row.
  bool reload(std::string& message);
  // The row a reload would start at now.
  int32_t startRow() const;

 private:
  LivePlayback& playback_;
  WatchOptions options_;
};

// Parses "A-B" (rows, A <= B); false when it is not that.
bool parseRowRange(const char* text, int32_t& first, int32_t& last);

}  // namespace ruvo::song_tool
