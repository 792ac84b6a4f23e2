// Windows platform parts. The DirectSound ring comes later; until then the engine falls back to
// the silent ring that follows the clock.
#include <windows.h>

#include "music/engine.h"

namespace ruvo {

AudioRing* openDeviceRing() { return nullptr; }

void raiseAudioThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace ruvo
