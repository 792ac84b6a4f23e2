// The one object that owns the show's window (or, headless, an offscreen surface), the GPU
// context every GPU object draws through, and the back buffer.
//
// Per frame: BeginFrame handles at most one window event and clears the back buffer; drawing;
// BindBackBuffer; Present. Escape or a close request sets the quit flag, which stays set.
#pragma once

#include <cstdint>

#include "shell/show_settings.h"

namespace ruvo {

class DepthBuffer;
class GpuContext;
class GpuTexture;
class GpuView;

class GraphicsDevice {
 public:
  GraphicsDevice() = default;
  ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // A window of the settings' size and style with its GPU context. False when the window or the
  // context cannot be made; Destroy then releases whatever exists.
  bool Create(const ShowSettings& settings);
  // No window: an offscreen back buffer of this size that can be read back.
  bool CreateHeadless(uint32_t width, uint32_t height);
  // Draws through a context made elsewhere (e.g. the recorder); the context is borrowed.
  bool CreateForContext(GpuContext* context, uint32_t width, uint32_t height);
  // Makes this device's native context current on the calling thread (when several exist).
  void MakeCurrent();

  // Device and immediate context are one object here; both names are kept for the GPU objects.
  GpuContext* GetDevice() const { return context; }
  GpuContext* GetContext() const { return context; }

  // Handles at most one pending window event, then clears the back buffer to the colour (four
  // floats) or to opaque black.
  void BeginFrame(const float* rgba);
  void BindBackBuffer(DepthBuffer* depth);
  void Present();
  bool IsQuitRequested() const { return quitRequested != 0; }
  void Destroy();

  uint32_t GetWidth() const { return width; }
  uint32_t GetHeight() const { return height; }
  GpuTexture* GetBackBuffer() const { return backBuffer; }
  GpuView* GetBackBufferView() const { return backBufferView; }
  // The back buffer as RGBA8 rows, top row first (width * height * 4 bytes).
  bool ReadBackBuffer(void* out, uint32_t size) const;

  struct Platform;
  // The platform's window and native device, for that platform's own code.
  const Platform* GetPlatform() const { return platform; }

 private:
  bool CreateBackBuffer();
  // Platform parts: at most one window event, showing the back buffer, releasing the surface.
  void HandleOneEvent();
  void PresentPlatform();
  void DestroyPlatform();

  uint8_t presentSync = 1;
  Platform* platform = nullptr;  // window or offscreen surface, and the native GPU context
  uint8_t quitRequested = 0;
  uint32_t width = 0, height = 0;
  GpuContext* context = nullptr;
  GpuTexture* backBuffer = nullptr;
  GpuView* backBufferView = nullptr;
};

// The device-creation error: a message box where there is a display, stderr otherwise.
void showErrorBox(const char* text, const char* caption);

}  // namespace ruvo
