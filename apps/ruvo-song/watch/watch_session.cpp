/*
 * This turns each save of the source into a playing song. reload reads the whole text, compiles it
 * with the playback's device factory, picks a start row with startRow and hands the bytes to
 * LivePlayback. The loop set in the constructor lasts for the whole session. Any failure returns
 * false with a message and leaves playback as it was.
 */
#include "apps/ruvo-song/watch/watch_session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/song_compiler.h"

namespace ruvo::song_tool {

namespace {

bool readText(const std::string& path, std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) error = "cannot read " + path;
  return !failed;
}

}  // namespace

WatchSession::WatchSession(LivePlayback& playback, const WatchOptions& options)
    : playback_(playback), options_(options) {
  // The loop is set once; -1 and -1 mean no loop.
  playback_.setLoop(options_.loopFirst, options_.loopLast);
}

// The order is: a fixed --from-row, then the write-head row if it lies inside the loop, then the
// loop start (or 0). For example, with loop 16-31, a playing row of 40 gives 16 and 20 gives 20.
int32_t WatchSession::startRow() const {
  if (options_.fromRow >= 0) return options_.fromRow;
  const int32_t playing = playback_.rowAtWriteHead();
  const int32_t first = options_.loopFirst >= 0 ? options_.loopFirst : 0;
  if (playing < 0) return first;
  const bool inLoop =
      options_.loopFirst < 0 || (playing >= options_.loopFirst && playing <= options_.loopLast);
  return inLoop ? playing : first;
}

bool WatchSession::reload(std::string& message) {
  std::string text;
  if (!readText(options_.source, text, message)) return false;
  std::vector<uint8_t> bytes;
  SongCompileError compileError;
  if (!compileSongSource(text, playback_.factory(), bytes, compileError)) {
    message = options_.source + ":";
    // The line number is added only when positive, giving messages like "song.txt:12: ...".
    if (compileError.line > 0) message += std::to_string(compileError.line) + ":";
    message += " " + compileError.message;
    return false;
  }
  const int32_t row = startRow();
  SongError songError;
  if (!playback_.play(bytes, row, songError)) {
    message = options_.source + ": the compiled song does not load: " + songError.message;
    return false;
  }
  // This reports the write-head row after play, which is where playback actually began.
  message =
      "playing " + options_.source + " from row " + std::to_string(playback_.rowAtWriteHead());
  return true;
}

bool parseRowRange(const char* text, int32_t& first, int32_t& last) {
  char* end = nullptr;
  // errno is reset so an out-of-range value from strtol can be detected.
  errno = 0;
  const long a = std::strtol(text, &end, 10);
  if (end == text || *end != '-' || errno != 0) return false;
  const char* second = end + 1;
  const long b = std::strtol(second, &end, 10);
  if (end == second || *end != '\0' || errno != 0) return false;
  // For example, "8-4" is rejected, while "4-4" is a loop of one row.
  if (a < 0 || b < a || b > 65535) return false;
  first = static_cast<int32_t>(a);
  last = static_cast<int32_t>(b);
  return true;
}

}  // namespace ruvo::song_tool
