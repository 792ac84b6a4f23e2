/*
 * Returns the song built into the program, as bytes and size.
 */
#include "show/show_music.h"
#include "song/song_data.h"

namespace ruvo {

SongBytes embeddedSong() { return {kSongBytes, kSongSize}; }

}  // namespace ruvo
