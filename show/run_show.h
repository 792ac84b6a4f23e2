// The show's main function and the table of static initialisers that run before it.
#pragma once

#include <cstdint>

#include "runtime/entry.h"

namespace ruvo {

class GraphicsDevice;
struct SetupScript;

// A test build's hold on the show (the Windows smoke executable): it presses the setup dialog's
// buttons itself, hears of the device, and stops after a bounded number of frames. The shipping
// executable never installs hooks, so the show runs exactly as without them.
struct ShowTestHooks {
  const SetupScript* setupScript = nullptr;
  void (*deviceCreated)(const GraphicsDevice& device) = nullptr;
  uint32_t frameLimit = 0;     // 0: no limit
  uint32_t stopAtClockMs = 0;  // 0: run to the show's end
};
void installShowTestHooks(const ShowTestHooks* hooks);

int RunShow(void* instance, void* previous, char* commandLine, int showCommand);

// The static initialisers in the order they must run; empty slots are skipped.
extern const Initialiser initialiserTable[];
extern const int initialiserCount;

}  // namespace ruvo
