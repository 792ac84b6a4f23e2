#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "gpu/linux/gl_context.h"
#include "shell/linux/device_surface.h"
#include "shell/linux/x11_window_watch.h"

namespace ruvo {

namespace {

constexpr const char* kTitle = "valtri design - now on directx 11!";

bool isQuitRequest(const SDL_Event& event) {
  const bool closeRequest = event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT &&
                                                       event.window.event == SDL_WINDOWEVENT_CLOSE);
  const bool escape = event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
  return closeRequest || escape || isWatchedWindowDestroyed(event);
}

// Only quit requests and key presses are queued. A frame handles one event, and on a software
// renderer a frame can take seconds: behind the window's own events (shown, exposed, focus,
// pointer, key release, text input) an Escape would otherwise wait for many frames. SDL updates
// its window state before the filter runs, so dropping the rest loses nothing.
int keepQuitRequestsAndKeys(void*, SDL_Event* event) {
  return isQuitRequest(*event) || event->type == SDL_KEYDOWN ? 1 : 0;
}

// A show needs a window someone can see: SDL's off-screen and dummy drivers are taken only when
// asked for by name (SDL_VIDEODRIVER), never as a silent fallback.
bool isVisibleDriver(std::string* error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr) return false;
  if (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0) return true;
  if (requested != nullptr && std::strstr(requested, driver) != nullptr) return true;
  *error =
      std::string("no display to show a window on (SDL offers only its '") + driver + "' driver)";
  return false;
}

class SdlWindowSurface final : public DeviceSurface {
 public:
  ~SdlWindowSurface() override {
    if (glContext_) SDL_GL_DeleteContext(glContext_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_EnableScreenSaver();
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // errors about the destroyed window arrive up to here
    stopWatchingX11Window();
  }

  bool Open(const ShowSettings& settings, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    if (!isVisibleDriver(error)) return false;
    SDL_SetEventFilter(keepQuitRequestsAndKeys, nullptr);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    int width = settings.width, height = settings.height;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (settings.style == WindowStyle::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (settings.style == WindowStyle::Borderless) {
      // The window covers the screen; the back buffer keeps the settings' size and is stretched.
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
      }
      flags |= SDL_WINDOW_BORDERLESS;
    }
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) return Fail(error);
    watchX11Window(window_);
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) return Fail(error);
    SDL_GL_MakeCurrent(window_, glContext_);
    SDL_GL_SetSwapInterval(1);
    if (settings.style != WindowStyle::Windowed) SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(window_);
    SDL_DisableScreenSaver();  // no screen saver or monitor power-down while the show runs
    return true;
  }

  void MakeCurrent() override { SDL_GL_MakeCurrent(window_, glContext_); }

  void HandleOneEvent(bool* quit) override {
    SDL_Event event;
    if (watchedWindowGone()) *quit = true;
    if (!SDL_PollEvent(&event)) return;
    if (isQuitRequest(event)) *quit = true;
  }

  void Present(GlContext* gl, GpuTexture* backBuffer) override {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    gl->PresentTexture(backBuffer, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    SDL_GL_SwapWindow(window_);
  }

 private:
  static bool Fail(std::string* error) {
    *error = SDL_GetError();
    return false;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext glContext_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceSurface> openSdlWindow(const ShowSettings& settings, std::string* error) {
  auto surface = std::make_unique<SdlWindowSurface>();
  if (!surface->Open(settings, error)) return nullptr;
  return surface;
}

}  // namespace ruvo
