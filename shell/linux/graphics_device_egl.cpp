/*
 * Opens a windowless OpenGL 4.5 core context through EGL's surfaceless platform for headless
 * rendering. openSurfacelessContext builds a SurfacelessSurface and hands it out only if Open
 * succeeds. Open checks the client extension, fetches eglGetPlatformDisplayEXT, initialises the
 * display, binds desktop OpenGL, creates the context on a config from ChooseConfig and makes it
 * current with no surfaces. Event handling and presenting do nothing because there is no window.
 * The destructor releases and destroys the context but leaves the display initialised.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "shell/linux/device_surface.h"

namespace ruvo {

namespace {

// Accepts name only as a whole space-separated token: searching "EGL_X" in "EGL_X_Y EGL_X" first
// hits offset 0, which is rejected because '_' follows; the search resumes one byte later and
// accepts the second hit, which ends at '\0'. A null list counts as no extensions.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

class SurfacelessSurface final : public DeviceSurface {
 public:
  ~SurfacelessSurface() override {
    if (context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    // The display stays initialised: other devices of this process may still use it.
  }

  bool Open(std::string* error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Client extensions are queried with EGL_NO_DISPLAY; a null result also counts as the
    // extension being absent.
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      *error = "EGL_MESA_platform_surfaceless is not available";
      return false;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return Fail(error, "eglGetPlatformDisplayEXT is missing");
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      return Fail(error, "the surfaceless EGL display cannot be initialised");
    }
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail(error, "EGL has no desktop OpenGL");
    // These are the same version and profile that the SDL window path requests.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // ChooseConfig may return null when no config fits; eglCreateContext then fails and the check
    // below reports it.
    context_ = eglCreateContext(display_, ChooseConfig(), EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT) return Fail(error, "no OpenGL 4.5 core context");
    // Open leaves this context current, so the caller can create its GlContext right after Open
    // returns.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      return Fail(error, "the context cannot be made current without a surface");
    }
    return true;
  }

  void MakeCurrent() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  }
  void HandleOneEvent(bool*) override {}
  void Present(GlContext*, GpuTexture*) override {}

 private:
  EGLConfig ChooseConfig() {
    // With EGL_KHR_no_config_context the context needs no config. Otherwise the first config that
    // can render desktop OpenGL is taken, or null when there is none.
    if (hasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
      return EGL_NO_CONFIG_KHR;
    }
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display_, wanted, &config, 1, &count);
    return count > 0 ? config : nullptr;
  }

  static bool Fail(std::string* error, const char* what) {
    *error = what;
    return false;
  }

  // Both fields start as the EGL "no" values, so the destructor touches only a context that was
  // actually created.
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

// After a failed Open this returns null with error filled in. The half-opened surface is destroyed
// here, and its destructor releases any context it made.
std::unique_ptr<DeviceSurface> openSurfacelessContext(std::string* error) {
  auto surface = std::make_unique<SurfacelessSurface>();
  if (!surface->Open(error)) return nullptr;
  return surface;
}

}  // namespace ruvo
