// The windowed device: a real SDL window with an OpenGL context. Needs a display; CI runs it under
// Xvfb through its own ctest entry (tests/gpu/CMakeLists.txt), and skips it everywhere else.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "gpu_test_support.h"

namespace ruvo::testing {
namespace {

// Only the type and keysym are set; the rest of the event is zeroed. The event waits on SDL's
// queue until BeginFrame reads it.
void pushKey(SDL_Keycode key) {
  SDL_Event event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

TEST(GraphicsDeviceWindow, OpensPresentsAndHandlesOneEventPerFrame) {
  // Without DISPLAY no window can open, so the test is skipped rather than failed.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  constexpr uint32_t kWidth = 64, kHeight = 48;
  GraphicsDevice window;
  ShowSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.style = WindowStyle::Windowed;
  ASSERT_TRUE(window.Create(settings));
  ASSERT_NE(window.GetContext(), nullptr);

  const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  window.BeginFrame(color);
  window.BindBackBuffer(nullptr);
  window.Present();
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  ASSERT_TRUE(window.ReadBackBuffer(pixels.data(), static_cast<uint32_t>(pixels.size())));
  // Each pixel has 4 bytes, and bytes 0 to 2 follow the clear color scaled to 255: 0.25 gives
  // 63.75 (64), 0.5 gives 127.5 (128) and 0.75 gives 191.25 (191). The tolerance of 1 absorbs
  // rounding.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_NEAR(pixels[i], 64, 1) << i;
    ASSERT_NEAR(pixels[i + 1], 128, 1) << i;
    ASSERT_NEAR(pixels[i + 2], 191, 1) << i;
  }

  // Two pending events take two frames: the quit flag appears only with the second.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // The flush leaves only these two events queued. The first BeginFrame consumes the 'a' key
  // without quitting, and Escape is handled on the second frame.
  pushKey(SDLK_a);
  pushKey(SDLK_ESCAPE);
  window.BeginFrame(nullptr);
  EXPECT_FALSE(window.IsQuitRequested());
  window.BeginFrame(nullptr);
  EXPECT_TRUE(window.IsQuitRequested());
  window.BeginFrame(nullptr);
  EXPECT_TRUE(window.IsQuitRequested());  // stays set
  // Destroy releases the context, so GetContext reads null afterwards.
  window.Destroy();
  EXPECT_EQ(window.GetContext(), nullptr);
}

TEST(GraphicsDeviceWindow, CloseRequestSetsQuit) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  GraphicsDevice window;
  ShowSettings settings;
  settings.width = 32;
  settings.height = 32;
  settings.style = WindowStyle::Borderless;
  ASSERT_TRUE(window.Create(settings));
  EXPECT_EQ(window.GetWidth(), 32u);  // the back buffer keeps the settings' size
  // The flush drops events left by window creation, so the first BeginFrame handles the pushed
  // SDL_QUIT.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event event = {};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
  window.BeginFrame(nullptr);
  EXPECT_TRUE(window.IsQuitRequested());
}

TEST(GraphicsDeviceHeadless, FailedCreateIsSafeToDestroy) {
  GraphicsDevice device;
  // A width of 0 makes creation fail. Every later call must return harmlessly, with ReadBackBuffer
  // reporting false, including a repeated Destroy.
  EXPECT_FALSE(device.CreateHeadless(0, 16));
  EXPECT_EQ(device.GetContext(), nullptr);
  device.BeginFrame(nullptr);
  device.BindBackBuffer(nullptr);
  device.Present();
  uint8_t pixel[4];
  EXPECT_FALSE(device.ReadBackBuffer(pixel, 4));
  device.Destroy();
  device.Destroy();
}

using GraphicsDeviceHeadlessFrame = GlTest;

TEST_F(GraphicsDeviceHeadlessFrame, BeginFrameClearsTheBackBuffer) {
  // The buffer is sized for the fixture's 16x16 back buffer.
  std::vector<uint8_t> pixels(16 * 16 * 4);
  const float color[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  device->BeginFrame(color);
  ASSERT_TRUE(device->ReadBackBuffer(pixels.data(), static_cast<uint32_t>(pixels.size())));
  EXPECT_EQ(pixels[0], 255);
  // Blue 0.5 scales to 127.5, which may round either way.
  EXPECT_NEAR(pixels[2], 128, 1);
  // A null color clears to opaque black, so alpha reads 255.
  device->BeginFrame(nullptr);  // opaque black
  ASSERT_TRUE(device->ReadBackBuffer(pixels.data(), static_cast<uint32_t>(pixels.size())));
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[3], 255);
  EXPECT_FALSE(device->IsQuitRequested());
}

}  // namespace
}  // namespace ruvo::testing
