#include "show/show_music.h"

namespace ruvo {

// Replaced by the compiled song once the song source is part of the build.
SongBytes embeddedSong() { return {nullptr, 0}; }

}  // namespace ruvo
