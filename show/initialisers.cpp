#include "scene/retro_screen.h"
#include "show/run_show.h"

namespace ruvo {

// Slots are filled as the parts they set up arrive; a null slot is skipped.
const Initialiser initialiserTable[] = {
    initRetroFontPixels,     // font pixel pointer of the retro screen
    initRetroSolidVertices,  // vertices of the retro screen's solid
    initRetroTriangleCount,  // triangle count of the solid
    initRetroCameraEye,      // camera eye
    initRetroCameraTarget,   // camera target
    initRetroCameraUp,       // camera up vector
    initRetroStars,          // star records
};
const int initialiserCount = sizeof(initialiserTable) / sizeof(initialiserTable[0]);

}  // namespace ruvo
