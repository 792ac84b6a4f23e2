// Windows platform parts besides the audio device (dsound_ring.cpp).
#include <windows.h>

#include "music/engine.h"

namespace ruvo {

void raiseAudioThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace ruvo
