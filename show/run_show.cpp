#include "show/run_show.h"

#include <cstdio>
#include <cstdlib>

#include "shell/graphics_device.h"
#include "shell/setup_dialog.h"
#include "show/frame_clock.h"
#include "show/frame_pipeline.h"
#include "show/letterbox.h"
#include "show/show_music.h"

namespace ruvo {
namespace {

constexpr const char* kDeviceErrorText = "Error creating Ruvo window / D3D11 device!";
constexpr const char* kDeviceErrorCaption = "Ruvo error";

bool hasDisplay() {
#ifdef _WIN32
  return true;
#else
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#endif
}

void report(const ShowHooks& hooks, const char* phase) {
  if (hooks.phaseDone) hooks.phaseDone(phase);
}

// The frame loop: a quit request is seen at the start of the frame after it arrived, and the
// frame in which the end is seen draws nothing. The music clock is the only time base.
int runFrameLoop(FramePipeline& frames, GraphicsDevice& device, const ShowHooks& hooks) {
  int drawn = 0;
  for (;;) {
    if (hooks.quitRequested ? hooks.quitRequested() : device.IsQuitRequested()) break;
    const FrameClock clock = frameClockFrom(hooks.clock ? hooks.clock() : musicClock());
    if (showHasEnded(clock)) break;
    frames.DrawFrame(clock.ms);
    ++drawn;
  }
  return drawn;
}

}  // namespace

int PlayShow(GraphicsDevice& device, const ShowSettings& settings, const ShowHooks& hooks) {
  const RenderSize size = letterboxRenderSize(settings.width, settings.height);
  ShowAssets assets;
  ShowAssetOptions options;
  options.sources = hooks.sources;
  options.backBufferWidth = settings.width;
  options.backBufferHeight = settings.height;
  assets.Create(device.GetContext(), size.width, size.height, options);
  report(hooks, "assets");

  hooks.startMusic ? hooks.startMusic() : startShowMusic();
  report(hooks, "music started");

  FramePipeline frames(assets, device);
  const int drawn = runFrameLoop(frames, device, hooks);
  report(hooks, "frame loop");

  assets.ReleaseFrameStates();
  report(hooks, "frame states released");
  hooks.stopMusic ? hooks.stopMusic() : stopMusic();
  report(hooks, "music stopped");
  assets.Destroy();
  report(hooks, "assets destroyed");
  device.Destroy();
  report(hooks, "device destroyed");
  return drawn;
}

int RunShow(void*, void*, char*, int) {
  ShowSettings settings;
  if (!hasDisplay()) {
    std::fprintf(stderr,
                 "ruvo: no display found. The show needs a window; render it headless with "
                 "ruvo-capture instead.\n");
    return 1;
  }
  SetupDialog dialog;
  if (!continuesShow(dialog.Run(&settings))) return 1;

  GraphicsDevice device;
  if (!device.Create(settings)) {
    showErrorBox(kDeviceErrorText, kDeviceErrorCaption);
    device.Destroy();
    return 1;
  }
  const int frames = PlayShow(device, settings);
#ifndef _WIN32
  std::fprintf(stderr, "ruvo: %d frames; sound %s, %u late audio blocks\n", frames,
               musicOnDevice() ? "on the audio device" : "silent (no audio device)",
               musicLateBlocks());
#else
  (void)frames;
#endif
  return 0;
}

}  // namespace ruvo
