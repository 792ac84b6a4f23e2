#include "show/run_show.h"

#include <cstdio>
#include <cstdlib>

#include "shell/graphics_device.h"
#include "shell/setup_dialog.h"
#include "show/frame_clock.h"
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

// The frame loop: runs until the viewer quits or 30 seconds of music have played. The frame in
// which the end is seen draws nothing.
void runFrameLoop(GraphicsDevice& device) {
  static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (;;) {
    if (device.IsQuitRequested()) return;
    const FrameClock clock = frameClockFrom(musicClock());
    if (showHasEnded(clock)) return;
    device.BeginFrame(kBlack);
    // The frame's own passes draw here as they arrive; until then every frame stays black.
    device.Present();
  }
}

}  // namespace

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
  const RenderSize renderSize = letterboxRenderSize(settings.width, settings.height);
  (void)renderSize;  // the offscreen targets are made from it once the frame pipeline exists

  startShowMusic();
  runFrameLoop(device);
  stopMusic();
  device.Destroy();
  return 0;
}

}  // namespace ruvo
