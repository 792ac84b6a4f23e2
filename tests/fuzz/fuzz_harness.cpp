/*
 * Runs one fuzz input either as song bytes through the offline renderer, or as source text through
 * the compiler and then the song parser. A refusal at any step becomes an Outcome carrying that
 * step's message as its reason. Anything else that goes wrong is left to the sanitizers and
 * libFuzzer's limits.
 */
#include "fuzz_harness.h"

#include <string_view>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "music/song.h"
#include "music/song_compiler.h"
#include "runtime/heap.h"
#include "runtime/random.h"

namespace ruvo::fuzz {

Outcome loadAndRenderSong(const uint8_t* data, size_t size) {
  Outcome outcome;
  // The size is narrowed to 32 bits for load below, so larger inputs are refused first.
  if (size > 0xFFFFFFFFu) {
    outcome.reason = "too large to be a song";
    return outcome;
  }
  // A fresh process's state for each input, so a saved input replays exactly.
  setRandomSeed(1);
  HeapArena songLifetime;  // declared first: ends after the renderer
  OfflineRenderer renderer;
  SongError error;
  if (!renderer.load(data, static_cast<uint32_t>(size), standardDeviceFactory(), error)) {
    outcome.reason = error.message;
    return outcome;
  }
  // Room for 512 interleaved stereo frames, more than the largest block rendered.
  int16_t pcm[2 * 512];
  for (int row = 0; row < kRowsRendered; ++row) {
    // The blocks are rendered at the start of the row, and the skip then moves the engine to the
    // next row.
    for (uint32_t frames : kBlockFrames) renderer.render(pcm, frames);
    renderer.engine().skipRestOfRow();
  }
  outcome.accepted = true;
  return outcome;
}

Outcome compileSource(const uint8_t* data, size_t size) {
  Outcome outcome;
  // The view takes the input's exact size, so the bytes need not end with a terminator.
  std::string_view source(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> bytes;
  SongCompileError compileError;
  if (!compileSongSource(source, standardDeviceFactory(), bytes, compileError)) {
    outcome.reason = compileError.message;
    return outcome;
  }
  Song song;
  SongError songError;
  if (!parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(), song,
                 songError)) {
    // The compiler wrote a song the engine refuses: its fault, not the source's.
    outcome.reason = std::string("compiled song does not load: ") + songError.message;
    return outcome;
  }
  releaseSong(song);
  outcome.accepted = true;
  return outcome;
}

bool isOneLineReason(const std::string& reason) {
  // An empty reason fails too, so a refusal without a message is caught.
  return !reason.empty() && reason.find('\n') == std::string::npos;
}

}  // namespace ruvo::fuzz
