// The Direct3D 11 backend: every call of the GPU interface goes straight to the device or the
// immediate context, whose enumerations the interface's own values already follow.
//
// The context borrows the device and the immediate context (their owner, the window's
// GraphicsDevice, releases them after this object and every object it made).
#pragma once

#include <d3d11.h>

#include "gpu/gpu_context.h"

namespace ruvo {

// Each method receives the interface's wrapper objects and hands the Direct3D objects behind them
// to the device or the immediate context, so the wrapper types must be the ones this class
// creates.
class D3D11Context : public GpuContext {
 public:
  // Keeps both pointers. No destructor is declared, so the implicit one releases neither.
  D3D11Context(ID3D11Device* device, ID3D11DeviceContext* context);

  // A texture made elsewhere (the swap chain's buffer); the wrapper takes over this reference.
  GpuTexture* AdoptTexture2D(ID3D11Texture2D* texture);

  GpuTexture* CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial) override;
  GpuTexture* CreateTexture3D(const Texture3DDesc& desc, const SubresourceData* initial) override;
  GpuView* CreateView(GpuTexture* texture, const ViewDesc& desc) override;
  GpuBuffer* CreateBuffer(const BufferDesc& desc, const SubresourceData* initial,
                          const GpuShaderCode* constantLayout) override;
  GpuInputLayout* CreateInputLayout(const InputElementDesc* elements, uint32_t count,
                                    const GpuShaderCode* vertexCode) override;
  GpuSamplerState* CreateSamplerState(const SamplerDesc& desc) override;
  GpuBlendState* CreateBlendState(const BlendDesc& desc) override;
  GpuRasterizerState* CreateRasterizerState(const RasterizerDesc& desc) override;
  GpuDepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) override;
  GpuShaderCode* CompileShader(const char* source, uint32_t length, const char* entry,
                               const char* profile, std::string* errors) override;
  GpuStageShader* CreateStageShader(ShaderStage stage, const GpuShaderCode* code) override;

  // A successful Map must be paired with Unmap on the same resource before the GPU uses it again,
  // as Direct3D 11 requires. The bool reports whether mapping succeeded.
  bool Map(GpuResource* resource, MappedSubresource* mapped) override;
  void Unmap(GpuResource* resource) override;

  void SetShader(ShaderStage stage, GpuStageShader* shader) override;
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) override;
  void SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) override;
  void SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) override;
  // Binds only for the compute stage; pixel shader UAVs go through
  // SetRenderTargetsAndUnorderedAccessViews.
  void SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) override;
  void SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) override;
  // Pixel shader UAVs share output slots with render targets in Direct3D 11, so uavStart must not
  // be below targetCount.
  void SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount, GpuView* const* targets,
                                               GpuView* depth, uint32_t uavStart, uint32_t uavCount,
                                               GpuView* const* uavs) override;
  void SetViewport(const GpuViewport& viewport) override;
  // In Direct3D 11 a null blend factor means 1 for every channel, and a sample mask of 0xffffffff
  // enables every sample.
  void SetBlendState(GpuBlendState* state, const float* blendFactor, uint32_t sampleMask) override;
  void SetRasterizerState(GpuRasterizerState* state) override;
  // stencilRef is the value that stencil tests compare against.
  void SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) override;
  void SetInputLayout(GpuInputLayout* layout) override;
  void SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride, uint32_t offset) override;
  void SetIndexBuffer(GpuBuffer* buffer, GpuFormat format, uint32_t offset) override;
  void SetPrimitiveTopology(PrimitiveTopology topology) override;

  void ClearRenderTargetView(GpuView* view, const float rgba[4]) override;
  // Takes only a depth value; there is no stencil clear value.
  void ClearDepthStencilView(GpuView* view, float depth) override;
  void ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) override;
  // Direct3D 11 requires the view's texture to be creatable as a render target and flagged for mip
  // generation.
  void GenerateMips(GpuView* shaderResourceView) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  // Direct3D 11 limits each thread group count to 65535.
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  bool ReadBack(GpuTexture* texture, uint32_t mipLevel, void* out, uint32_t size) override;

 private:
  // Borrowed, like context_.
  ID3D11Device* device_;
  ID3D11DeviceContext* context_;
};

}  // namespace ruvo
