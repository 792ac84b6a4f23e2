// The words that scroll along the bottom of the retro screen.
#include "scene/retro_assets.h"

namespace ruvo {

// Unsized here, so that text of the wrong length clashes with the declaration in the header.
const char retroScrollText[] =
    "Hello from RUVO! Thirty seconds of stars, voxels, chrome and synthesized sound, all grown "
    "from code at start-up. No data files, just math and music. Enjoy the ride!  ";

}  // namespace ruvo
