// Where the Linux GraphicsDevice's OpenGL context lives: an SDL2 window, or an EGL context
// without any surface (Mesa's surfaceless platform; no X server needed).
#pragma once

#include <memory>
#include <string>

#include "shell/show_settings.h"

namespace ruvo {

class GlContext;
class GpuTexture;

class DeviceSurface {
 public:
  virtual ~DeviceSurface() = default;
  virtual void MakeCurrent() = 0;
  // Handles at most one pending event; Escape or a close request set *quit.
  virtual void HandleOneEvent(bool* quit) = 0;
  virtual void Present(GlContext* gl, GpuTexture* backBuffer) = 0;
};

// Both leave their OpenGL 4.5 core context current. Null with a message in *error on failure.
std::unique_ptr<DeviceSurface> openSdlWindow(const ShowSettings& settings, std::string* error);
std::unique_ptr<DeviceSurface> openSurfacelessContext(std::string* error);

}  // namespace ruvo
