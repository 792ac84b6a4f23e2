// The show's main function and the table of static initialisers that run before it.
#pragma once

#include <functional>

#include "music/engine.h"
#include "runtime/entry.h"
#include "show/show_assets.h"

namespace ruvo {

class GraphicsDevice;
struct ShowSettings;

int RunShow(void* instance, void* previous, char* commandLine, int showCommand);

// The show's own music and window by default; tests replace the clock, the music and the quit
// request, and may hand in other program sources.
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
