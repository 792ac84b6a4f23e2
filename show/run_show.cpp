#include "show/run_show.h"

namespace ruvo {

// The phases of the show (dialog, device, assets, music, frame loop) join here as they land.
int RunShow(void*, void*, char*, int) { return 0; }

}  // namespace ruvo
