// Starting the show's soundtrack: the song held in the program with the standard device types.
#pragma once

#include <cstdint>

namespace ruvo {

struct SongBytes {
  const uint8_t* data;
  uint32_t size;
};

// The song compiled into the program at build time.
SongBytes embeddedSong();

// Starts the music with the embedded song; a song that cannot start is reported on stderr and
// the show then stays at its first frame until the viewer quits, as it does without audio time.
void startShowMusic();

}  // namespace ruvo
