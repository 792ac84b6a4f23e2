// The song held in the executables, compiled from song/ruvo.song at build time.
#pragma once

#include <cstdint>

namespace ruvo {

// The song bytes, followed immediately by their count as a 32-bit little-endian word (that word
// is not part of the song). kSongSize is the count of song bytes alone.
extern const unsigned char kSongBytes[];
extern const uint32_t kSongSize;

}  // namespace ruvo
