// The interface every GPU backend implements: object creation and an immediate context shaped
// like Direct3D 11's, with per-stage register tables for constant buffers, shader resources,
// samplers and unordered-access views.
//
// The GPU objects (textures, geometry, shaders) talk only to this interface, so the same classes
// run on OpenGL, on a recorder that logs every call, and on Direct3D 11. Bindings persist per
// stage and register until something else is bound there, exactly as on Direct3D 11: the show
// relies on leftovers (a pass sampling with the sampler an earlier pass left in its slot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_types.h"

namespace ruvo {

// Backend objects. Each backend derives its own kinds; deleting one releases what it holds.
class GpuObject {
 public:
  virtual ~GpuObject() = default;
};
class GpuResource : public GpuObject {};
class GpuTexture : public GpuResource {};
class GpuBuffer : public GpuResource {};
class GpuView : public GpuObject {};
class GpuSamplerState : public GpuObject {};
class GpuBlendState : public GpuObject {};
class GpuRasterizerState : public GpuObject {};
class GpuDepthStencilState : public GpuObject {};
class GpuInputLayout : public GpuObject {};
class GpuStageShader : public GpuObject {};

template <typename T>
void releaseObject(T*& object) {
  delete object;
  object = nullptr;
}

enum class ShaderInputType : uint32_t {
  ConstantBuffer = 0,
  Texture = 2,
  Sampler = 3,
  UnorderedAccess = 4
};

struct ShaderVariableInfo {
  std::string name;
  uint32_t startOffset;  // in the constant buffer as the HLSL packing rules lay it out
  uint32_t size;
};

struct ShaderConstantBufferInfo {
  std::string name;
  uint32_t bindPoint;
  uint32_t size;  // bytes, a multiple of 16
  std::vector<ShaderVariableInfo> variables;
};

struct ShaderResourceBinding {
  std::string name;
  ShaderInputType type;
  uint32_t bindPoint;
};

struct ShaderInputElement {
  std::string semanticName;  // upper case, without the index
  uint32_t semanticIndex;
  uint32_t componentCount;
};

// What a compiled shader declares, found by its HLSL names. Constant buffers are ordered by
// register, so buffer 0 is the one at the lowest register (the globals when there are any).
struct ShaderReflection {
  std::vector<ShaderConstantBufferInfo> constantBuffers;
  std::vector<ShaderResourceBinding> resources;
  std::vector<ShaderInputElement> inputs;  // vertex shaders: the input signature
  uint32_t threadGroupSize[3] = {0, 0, 0};

  const ShaderVariableInfo* FindVariable(uint32_t bufferIndex, const char* name) const;
  const ShaderResourceBinding* FindResource(const char* name) const;
};

// The output of run-time compilation: the backend's program text or bytecode with its reflection.
class GpuShaderCode : public GpuObject {
 public:
  virtual const ShaderReflection& Reflection() const = 0;
};

class GpuContext {
 public:
  virtual ~GpuContext() = default;

  // Creation. Every function returns null on failure.
  virtual GpuTexture* CreateTexture2D(const Texture2DDesc& desc,
                                      const SubresourceData* initial) = 0;
  virtual GpuTexture* CreateTexture3D(const Texture3DDesc& desc,
                                      const SubresourceData* initial) = 0;
  virtual GpuView* CreateView(GpuTexture* texture, const ViewDesc& desc) = 0;
  // `constantLayout` is the compiled shader whose constant buffer 0 a constant buffer feeds;
  // backends that lay constants out differently from HLSL repack the bytes with it.
  virtual GpuBuffer* CreateBuffer(const BufferDesc& desc, const SubresourceData* initial,
                                  const GpuShaderCode* constantLayout) = 0;
  virtual GpuInputLayout* CreateInputLayout(const InputElementDesc* elements, uint32_t count,
                                            const GpuShaderCode* vertexCode) = 0;
  virtual GpuSamplerState* CreateSamplerState(const SamplerDesc& desc) = 0;
  virtual GpuBlendState* CreateBlendState(const BlendDesc& desc) = 0;
  virtual GpuRasterizerState* CreateRasterizerState(const RasterizerDesc& desc) = 0;
  virtual GpuDepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
  // HLSL source to code for one entry point and profile ("vs_5_0", "gs_4_0", "ps_5_0",
  // "cs_5_0"). On failure the compiler's messages go to `errors`.
  virtual GpuShaderCode* CompileShader(const char* source, uint32_t length, const char* entry,
                                       const char* profile, std::string* errors) = 0;
  virtual GpuStageShader* CreateStageShader(ShaderStage stage, const GpuShaderCode* code) = 0;
  // Lets a backend that links stages together do it now rather than at the first draw.
  virtual void PrepareStages(GpuStageShader* vertex, GpuStageShader* geometry,
                             GpuStageShader* pixel) {}

  // Write-discard mapping of a dynamic texture or buffer. Returns false for anything else.
  virtual bool Map(GpuResource* resource, MappedSubresource* mapped) = 0;
  virtual void Unmap(GpuResource* resource) = 0;

  // Per-stage registers.
  virtual void SetShader(ShaderStage stage, GpuStageShader* shader) = 0;
  virtual void SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) = 0;
  virtual void SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) = 0;
  virtual void SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) = 0;
  // The compute stage's unordered-access registers.
  virtual void SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) = 0;

  // Output merger: render targets, depth and the pixel stage's unordered-access views.
  virtual void SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) = 0;
  virtual void SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount,
                                                       GpuView* const* targets, GpuView* depth,
                                                       uint32_t uavStart, uint32_t uavCount,
                                                       GpuView* const* uavs) = 0;
  virtual void SetViewport(const GpuViewport& viewport) = 0;
  virtual void SetBlendState(GpuBlendState* state, const float* blendFactor,
                             uint32_t sampleMask) = 0;
  virtual void SetRasterizerState(GpuRasterizerState* state) = 0;
  // Null restores the default: depth test less, depth writes on, no stencil.
  virtual void SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) = 0;

  // Input assembler.
  virtual void SetInputLayout(GpuInputLayout* layout) = 0;
  virtual void SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride,
                               uint32_t offset) = 0;
  virtual void SetIndexBuffer(GpuBuffer* buffer, GpuFormat format, uint32_t offset) = 0;
  virtual void SetPrimitiveTopology(PrimitiveTopology topology) = 0;

  virtual void ClearRenderTargetView(GpuView* view, const float rgba[4]) = 0;
  // Clears the depth to `depth` and the stencil (where the format has one) to 0.
  virtual void ClearDepthStencilView(GpuView* view, float depth) = 0;
  virtual void ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) = 0;
  virtual void GenerateMips(GpuView* shaderResourceView) = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;

  // Copies one mip level back, rows top first and tightly packed (depth formats as 32-bit floats).
  // For tests and frame capture; returns false when the size does not match or nothing exists.
  virtual bool ReadBack(GpuTexture* texture, uint32_t mipLevel, void* out, uint32_t size) = 0;
};

}  // namespace ruvo
