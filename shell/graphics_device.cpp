/*
 * GraphicsDevice wraps a GPU context together with an RGBA8 back-buffer texture and its
 * render-target view. Creation stores the context and then builds the back buffer. Each frame
 * handles one event, clears and binds that buffer, and presents through the platform code. Destroy
 * makes the native context current before releasing the view and texture.
 */
#include "shell/graphics_device.h"

#include "gpu/gpu_context.h"
#include "gpu/texture.h"

namespace ruvo {

GraphicsDevice::~GraphicsDevice() { Destroy(); }

bool GraphicsDevice::CreateForContext(GpuContext* borrowed, uint32_t w, uint32_t h) {
  // Refuses when a context or platform already exists, or when no context is given.
  if (context || platform || !borrowed) return false;
  width = w;
  height = h;
  context = borrowed;
  return CreateBackBuffer();
}

// The back buffer is an ordinary RGBA8 render target; presenting shows it in the window.
bool GraphicsDevice::CreateBackBuffer() {
  const Texture2DDesc desc = {
      width, height, 1, 1, GpuFormat::R8G8B8A8Unorm, 1, 0, Usage::Default, BindFlag::RenderTarget,
      0,     0};
  backBuffer = context->CreateTexture2D(desc, nullptr);
  if (backBuffer) {
    // The view is made only when the texture exists.
    backBufferView =
        context->CreateView(backBuffer, {ViewKind::RenderTarget, GpuFormat::R8G8B8A8Unorm, 0, 1});
  }
  // Binds the new target with no depth buffer and a full-size viewport.
  BindBackBuffer(nullptr);
  return backBuffer != nullptr && backBufferView != nullptr;
}

void GraphicsDevice::BeginFrame(const float* rgba) {
  // The pending event is handled before the clear.
  HandleOneEvent();
  static const float kOpaqueBlack[4] = {0, 0, 0, 1};
  if (context && backBufferView)
    context->ClearRenderTargetView(backBufferView, rgba ? rgba : kOpaqueBlack);
}

void GraphicsDevice::BindBackBuffer(DepthBuffer* depth) {
  if (!context) return;
  GpuView* targets[] = {backBufferView};
  context->SetRenderTargets(1, targets, depth ? depth->GetDepthStencilView() : nullptr);
  context->SetViewport({0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1});
}

void GraphicsDevice::Present() { PresentPlatform(); }

bool GraphicsDevice::ReadBackBuffer(void* out, uint32_t size) const {
  return context && backBuffer && context->ReadBack(backBuffer, 0, out, size);
}

void GraphicsDevice::Destroy() {
  // MakeCurrent runs first because the releases go through the native context.
  MakeCurrent();  // the back buffer goes through the native context
  releaseObject(backBufferView);
  releaseObject(backBuffer);
  DestroyPlatform();
  // Destroy only clears the borrowed or owned context pointer here; it is not released in this
  // function.
  context = nullptr;
}

}  // namespace ruvo
