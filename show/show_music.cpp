/*
 * Starts the embedded song on the standard devices and writes the engine's error to stderr if it
 * fails.
 */
#include "show/show_music.h"

#include <cstdio>

#include "devices/standard_devices.h"
#include "music/engine.h"

namespace ruvo {

void startShowMusic() {
  const SongBytes song = embeddedSong();
  if (!startMusic(song.data, song.size, standardDeviceFactory())) {
    std::fprintf(stderr, "ruvo: the music could not start: %s\n", musicError());
  }
}

}  // namespace ruvo
