// Textures with the views made on them: plain 2D textures (static, dynamic, writable by compute
// shaders), colour render targets, the depth buffer and volumes with a full mip chain.
//
// Two-phase creation: construct with the GpuContext, then exactly one Create. A texture whose
// Create failed keeps null views, so binding it binds nothing and clearing it does nothing.
#pragma once

#include <cstdint>

#include "gpu/gpu_context.h"

namespace ruvo {

class GpuContext;

enum class TextureFlags : uint32_t {
  None = 0,
  ShaderReadable = 1,   // depth buffers only: also readable by shaders
  RenderTarget = 2,     // bindable as a render target (2D: with a render-target view)
  UnorderedAccess = 4,  // writable by compute shaders, with an unordered-access view
  Dynamic = 8,          // 2D only: rewritten from the CPU by Upload
};

constexpr TextureFlags operator|(TextureFlags a, TextureFlags b) {
  return static_cast<TextureFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasFlag(TextureFlags flags, TextureFlags flag) {
  return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(flag)) != 0;
}

// Bytes per texel for the formats whose rows the CPU writes; 0 for every other format.
uint32_t FormatByteSize(GpuFormat format);

// Anything a compute shader can write into.
class ComputeTarget {
 public:
  virtual GpuView* GetUnorderedAccessView() = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual uint32_t GetDepth() = 0;

 protected:
  ~ComputeTarget() = default;
};

class Texture : public ComputeTarget {
 public:
  explicit Texture(GpuContext* context) : context(context) {}
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  virtual ~Texture();

  GpuView* GetUnorderedAccessView() override { return unorderedAccessView; }
  uint32_t GetWidth() override { return 0; }
  uint32_t GetHeight() override { return 0; }
  uint32_t GetDepth() override { return 0; }
  virtual void ClearUnorderedAccessView(const float values[4]);
  // Rewrites a dynamic texture from tightly packed texels; anything else is left alone.
  virtual void Upload(const void* texels) {}

  GpuView* GetShaderResourceView() const { return shaderResourceView; }
  GpuView* GetRenderTargetView() const { return renderTargetView; }
  GpuFormat GetFormat() const { return format; }

 protected:
  GpuContext* Context() const;

  GpuContext* context;
  GpuFormat format = GpuFormat::Unknown;
  GpuView* shaderResourceView = nullptr;
  GpuView* renderTargetView = nullptr;
  GpuView* unorderedAccessView = nullptr;
};

class Texture2D : public Texture {
 public:
  explicit Texture2D(GpuContext* context) : Texture(context) {}
  ~Texture2D() override;

  uint32_t GetWidth() override { return width; }
  uint32_t GetHeight() override { return height; }
  uint32_t GetDepth() override { return 1; }
  void Upload(const void* texels) override;
  // The texels may be null; with texels, rows are read at FormatByteSize(format) * width bytes.
  virtual bool Create(uint32_t width, uint32_t height, GpuFormat format, TextureFlags flags,
                      const void* texels);

  GpuTexture* GetResource() const { return resource; }

 protected:
  GpuTexture* resource = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Always the same D24S8 buffer whatever format is asked for; with ShaderReadable its depth is
// readable by shaders as R24.
class DepthBuffer : public Texture2D {
 public:
  explicit DepthBuffer(GpuContext* context) : Texture2D(context) {}
  ~DepthBuffer() override;

  bool Create(uint32_t width, uint32_t height, GpuFormat format, TextureFlags flags,
              const void* texels) override;
  GpuView* GetDepthStencilView() const { return depthStencilView; }
  void ClearDepth(float depth);

 private:
  GpuView* depthStencilView = nullptr;
};

class RenderTarget : public Texture2D {
 public:
  explicit RenderTarget(GpuContext* context) : Texture2D(context) {}
  ~RenderTarget() override;

  // Always with a render-target view and never with initial texels.
  bool Create(uint32_t width, uint32_t height, GpuFormat format, TextureFlags flags,
              const void* texels) override;
  // Binds this target alone (with the depth buffer, if any) and a viewport of its full size.
  void BindAsTarget(DepthBuffer* depth);
  void ClearColor(const float rgba[4]);
};

// A volume with its full mip chain. RenderTarget here only allows GenerateMips; no render-target
// view is made.
class Texture3D : public Texture {
 public:
  explicit Texture3D(GpuContext* context) : Texture(context) {}
  ~Texture3D() override;

  uint32_t GetWidth() override { return width; }
  uint32_t GetHeight() override { return height; }
  uint32_t GetDepth() override { return depth; }
  void Upload(const void* texels) override;
  virtual bool Create(uint32_t width, uint32_t height, uint32_t depth, GpuFormat format,
                      TextureFlags flags, const void* texels);
  // Refills the lower mip levels from level 0.
  void GenerateMips();

  GpuTexture* GetResource() const { return resource; }

 private:
  GpuTexture* resource = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
};

}  // namespace ruvo
