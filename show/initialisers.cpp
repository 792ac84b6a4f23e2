#include "show/run_show.h"

namespace ruvo {

// Slots are filled as the parts they set up arrive; a null slot is skipped.
const Initialiser initialiserTable[] = {
    nullptr,  // font pixel pointer of the retro screen
    nullptr,  // vertices of the retro screen's solid
    nullptr,  // triangle count of the solid
    nullptr,  // camera eye
    nullptr,  // camera target
    nullptr,  // camera up vector
    nullptr,  // star records
};
const int initialiserCount = sizeof(initialiserTable) / sizeof(initialiserTable[0]);

}  // namespace ruvo
