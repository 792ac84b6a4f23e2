/*
 * Linux side of GraphicsDevice. Create opens an SDL window surface and CreateHeadless opens a
 * surfaceless EGL one. Both then wrap the surface's current context in a GlContext, point the
 * device's context at it and create the back buffer. Platform owns the surface and the GlContext;
 * MakeCurrent, HandleOneEvent and PresentPlatform forward to the surface when it exists.
 * DestroyPlatform makes the surface current, drops the GlContext, then the surface. showErrorBox
 * prefers an SDL message box and falls back to stderr.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/linux/gl_context.h"
#include "shell/graphics_device.h"
#include "shell/linux/device_surface.h"

namespace ruvo {

struct GraphicsDevice::Platform {
  std::unique_ptr<DeviceSurface> surface;
  std::unique_ptr<GlContext> gl;  // destroyed first, while its context is still current
};

namespace {

// A null surface means opening failed and error says why. GlContext::Create runs after the surface
// is stored, relying on each surface's Open having made its context current.
bool openContext(GraphicsDevice::Platform* platform, std::unique_ptr<DeviceSurface> surface,
                 const std::string& error) {
  if (!surface) {
    std::fprintf(stderr, "ruvo: no OpenGL context: %s\n", error.c_str());
    return false;
  }
  platform->surface = std::move(surface);
  platform->gl = GlContext::Create();
  if (!platform->gl) {
    std::fprintf(stderr, "ruvo: OpenGL 4.5 core is needed\n");
    return false;
  }
  return true;
}

}  // namespace

bool GraphicsDevice::Create(const ShowSettings& settings) {
  // A second Create is refused while context or platform is set. Non-positive sizes are rejected
  // before the unsigned cast, so a width of -1 never becomes 4294967295.
  if (context || platform || settings.width <= 0 || settings.height <= 0) return false;
  width = static_cast<uint32_t>(settings.width);
  height = static_cast<uint32_t>(settings.height);
  platform = new Platform();
  std::string error;
  auto surface = openSdlWindow(settings, &error);
  // On failure platform stays allocated; DestroyPlatform releases it, and until then further
  // Create calls are refused.
  if (!openContext(platform, std::move(surface), error)) return false;
  context = platform->gl.get();
  return CreateBackBuffer();
}

bool GraphicsDevice::CreateHeadless(uint32_t w, uint32_t h) {
  if (context || platform || w == 0 || h == 0) return false;
  width = w;
  height = h;
  platform = new Platform();
  std::string error;
  auto surface = openSurfacelessContext(&error);
  if (!openContext(platform, std::move(surface), error)) return false;
  context = platform->gl.get();
  return CreateBackBuffer();
}

void GraphicsDevice::MakeCurrent() {
  if (platform && platform->surface) platform->surface->MakeCurrent();
}

void GraphicsDevice::HandleOneEvent() {
  if (!platform || !platform->surface) return;
  bool quit = false;
  platform->surface->HandleOneEvent(&quit);
  // The flag only ever gets set here; a later event never clears it.
  if (quit) quitRequested = 1;
}

void GraphicsDevice::PresentPlatform() {
  // Presents only when presentSync is set; on the headless surface Present does nothing anyway.
  if (platform && platform->surface && platform->gl && presentSync) {
    platform->surface->Present(platform->gl.get(), backBuffer);
  }
}

void GraphicsDevice::DestroyPlatform() {
  if (!platform) return;
  // The surface's context is made current first, so the GlContext is destroyed while its own
  // context is current.
  if (platform->surface) platform->surface->MakeCurrent();
  platform->gl.reset();
  platform->surface.reset();
  delete platform;
  platform = nullptr;
}

void showErrorBox(const char* text, const char* caption) {
  // The box is tried only when an X11 or Wayland display variable is set; SDL returns 0 on
  // success. Otherwise a null caption or text prints as empty on stderr.
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (display && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0)
    return;
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

}  // namespace ruvo
