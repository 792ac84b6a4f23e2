// The show's main function and the table of static initialisers that run before it.
#pragma once

#include <cstdint>
#include <functional>

#include "music/engine.h"
#include "runtime/entry.h"
#include "show/show_assets.h"

namespace ruvo {

class GraphicsDevice;
struct SetupScript;
struct ShowSettings;

// A test build's hold on the whole program (the Windows smoke executable): it presses the setup
// dialog's buttons itself, hears of the device, and stops after a bounded number of frames. The
// shipping executable never installs these, so the show runs exactly as without them.
struct ShowTestHooks {
  const SetupScript* setupScript = nullptr;
  void (*deviceCreated)(const GraphicsDevice& device) = nullptr;
  uint32_t frameLimit = 0;     // 0: no limit
  uint32_t stopAtClockMs = 0;  // 0: run to the show's end
};
void installShowTestHooks(const ShowTestHooks* hooks);

int RunShow(void* instance, void* previous, char* commandLine, int showCommand);

// The show's own music and window by default; tests replace the clock, the music and the quit
// request, and may hand in other shader sources.
struct ShowHooks {
  std::function<void()> startMusic;
  std::function<MusicTime()> clock;
  std::function<void()> stopMusic;
  std::function<bool()> quitRequested;
  ShaderSourceLookup sources;
  // Called as each phase from the assets on is done: "assets", "music started", "frame loop",
  // "frame states released", "music stopped", "assets destroyed", "device destroyed".
  std::function<void(const char* phase)> phaseDone;
};

// Everything after the device exists: the letterbox size, the assets, the music, the frame loop
// until 30 s of music have played or a quit is requested, and the shutdown in order (frame states,
// music, the other assets, then the device). Returns the number of frames drawn.
int PlayShow(GraphicsDevice& device, const ShowSettings& settings, const ShowHooks& hooks = {});

// The static initialisers in the order they must run; empty slots are skipped.
extern const Initialiser initialiserTable[];
extern const int initialiserCount;

}  // namespace ruvo
