#include "show/run_show.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/probe.h"
#include "shell/graphics_device.h"
#include "shell/setup_dialog.h"
#include "show/frame_clock.h"
#include "show/letterbox.h"
#include "show/show_music.h"

namespace ruvo {
namespace {

constexpr const char* kDeviceErrorText = "Error creating Ruvo window / D3D11 device!";
constexpr const char* kDeviceErrorCaption = "Ruvo error";

const ShowTestHooks* testHooks = nullptr;

bool frameLimitReached(uint32_t frames, const FrameClock& clock) {
  if (!testHooks) return false;
  if (testHooks->frameLimit != 0 && frames >= testHooks->frameLimit) return true;
  return testHooks->stopAtClockMs != 0 && clock.ms >= testHooks->stopAtClockMs;
}

// A few frames in the log show the clock advancing without a line per frame.
bool isLoggedFrame(uint32_t frame) { return frame <= 1 || (frame & (frame - 1)) == 0; }

bool hasDisplay() {
#ifdef _WIN32
  return true;
#else
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#endif
}

// The frame loop: runs until the viewer quits or 30 seconds of music have played. The frame in
// which the end is seen draws nothing.
uint32_t runFrameLoop(GraphicsDevice& device) {
  static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t frames = 0;
  for (;;) {
    if (device.IsQuitRequested()) {
      probeEvent("quit requested by the viewer");
      return frames;
    }
    const FrameClock clock = frameClockFrom(musicClock());
    if (showHasEnded(clock) || frameLimitReached(frames, clock)) return frames;
    device.BeginFrame(kBlack);
    // The frame's own passes draw here as they arrive; until then every frame stays black.
    device.Present();
    ++frames;
    if (isLoggedFrame(frames)) probeEvent("frame %u presented at music clock %u ms", frames, clock.ms);
  }
}

}  // namespace

void installShowTestHooks(const ShowTestHooks* hooks) { testHooks = hooks; }

int RunShow(void*, void*, char*, int) {
  ShowSettings settings;
  if (!hasDisplay()) {
    std::fprintf(stderr,
                 "ruvo: no display found. The show needs a window; render it headless with "
                 "ruvo-capture instead.\n");
    return 1;
  }
  SetupDialog dialog;
  const SetupResult setup = dialog.Run(&settings, testHooks ? testHooks->setupScript : nullptr);
  probeEvent("setup dialog closed with result %d: %d x %d, style %d", static_cast<int>(setup),
             settings.width, settings.height, static_cast<int>(settings.style));
  if (!continuesShow(setup)) return 1;

  GraphicsDevice device;
  if (!device.Create(settings)) {
    probeEvent("device creation failed");
    showErrorBox(kDeviceErrorText, kDeviceErrorCaption);
    device.Destroy();
    return 1;
  }
  if (testHooks && testHooks->deviceCreated) testHooks->deviceCreated(device);
  const RenderSize renderSize = letterboxRenderSize(settings.width, settings.height);
  (void)renderSize;  // the offscreen targets are made from it once the frame pipeline exists

  startShowMusic();
  const uint32_t frames = runFrameLoop(device);
  probeEvent("frames presented: %u", frames);
  stopMusic();
  probeEvent("music stopped");
  device.Destroy();
  probeEvent("device destroyed");
  return 0;
}

}  // namespace ruvo
