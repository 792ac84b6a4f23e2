#include "show/run_show.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/probe.h"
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

const ShowTestHooks* testHooks = nullptr;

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

// A few frames in the log show the clock advancing without a line per frame.
bool isLoggedFrame(uint32_t frame) { return frame <= 1 || (frame & (frame - 1)) == 0; }

// The test build's hooks over the show's own window, music and clock: every phase goes to the
// probe, and the frame loop also ends at the frame limit or once the clock passes its mark.
ShowHooks probedShowHooks(const GraphicsDevice& device, const ShowTestHooks& test) {
  ShowHooks hooks;
  hooks.phaseDone = [](const char* phase) { probeEvent("phase done: %s", phase); };
  hooks.quitRequested = [&device, &test, frame = uint32_t{0}]() mutable {
    if (device.IsQuitRequested()) {
      probeEvent("quit requested by the viewer");
      return true;
    }
    const FrameClock clock = frameClockFrom(musicClock());
    if (frame > 0 && isLoggedFrame(frame))
      probeEvent("frame %u presented, music clock %u ms", frame, clock.ms);
    if (test.frameLimit != 0 && frame >= test.frameLimit) return true;
    if (test.stopAtClockMs != 0 && clock.ms >= test.stopAtClockMs) return true;
    ++frame;
    return false;
  };
  return hooks;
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
  int frames = 0;
  if (!testHooks) {
    frames = PlayShow(device, settings);
  } else {
    if (testHooks->deviceCreated) testHooks->deviceCreated(device);
    frames = PlayShow(device, settings, probedShowHooks(device, *testHooks));
    probeEvent("frames presented: %d", frames);
    probeEvent("late audio blocks: %u", musicLateBlocks());
  }
  // On Windows stderr reaches only a console that started the program (as under Wine).
  std::fprintf(stderr, "ruvo: %dx%d, %d frames; sound %s, %u late audio blocks\n", settings.width,
               settings.height, frames,
               musicOnDevice() ? "on the audio device" : "silent (no audio device)",
               musicLateBlocks());
  return 0;
}

}  // namespace ruvo
