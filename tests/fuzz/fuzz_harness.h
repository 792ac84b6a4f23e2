// What the fuzzers do with one input, shared by the libFuzzer targets and the regression test
// that replays saved inputs in the ordinary builds.
//
// Every input must either work or be refused with a one-line reason; a crash, an out-of-bounds
// access, a hang or an allocation without bound is a fault (the sanitizers and libFuzzer's limits
// catch those). Each call leaves nothing behind: songs and devices, which live until the process
// ends in the show, are made inside a HeapArena and freed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ruvo::fuzz {

struct Outcome {
  bool accepted = false;
  std::string reason;  // why the input was refused; empty when accepted
};

// The rows and blocks rendered of a song that loads: a few blocks of different lengths at the
// start of each of the first rows, the rest of each row skipped, so that every device is ticked
// with its rows' parameters and renders with them without a whole row's cost.
constexpr int kRowsRendered = 8;
constexpr uint32_t kBlockFrames[] = {1, 32, 127};

// Loads `data` as song bytes with the standard device factory (every device type the program
// has), through the offline renderer the tools use, and renders the span above.
Outcome loadAndRenderSong(const uint8_t* data, size_t size);

// Compiles `data` as song source text; a song that compiles must also load.
Outcome compileSource(const uint8_t* data, size_t size);

// True for a non-empty reason without a line break.
bool isOneLineReason(const std::string& reason);

}  // namespace ruvo::fuzz
