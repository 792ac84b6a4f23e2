// A backend that binds nothing and draws nothing: it logs every call with its arguments, so that
// a sequence of passes (targets, programs, bindings, constant values, dispatch sizes) can be
// checked without a GPU. Shaders are still compiled for their reflection, so names resolve to
// the same registers as on the real backends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_context.h"

namespace ruvo {

class RecordedObject;

class RecorderContext : public GpuContext {
 public:
  RecorderContext() = default;

  // One line per call, e.g. "SetShaderResource ps 0 srv#3" or "Dispatch 120 68 1". Objects are
  // named by kind and creation number; constant uploads list each variable's values by name.
  // Releases are logged as "Release tex2d#3".
  const std::vector<std::string>& Log() const { return *log_; }
  void ClearLog() { log_->clear(); }
  // Lines that start with the given call name.
  std::vector<std::string> Calls(const std::string& name) const;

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

  bool Map(GpuResource* resource, MappedSubresource* mapped) override;
  void Unmap(GpuResource* resource) override;

  void SetShader(ShaderStage stage, GpuStageShader* shader) override;
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) override;
  void SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) override;
  void SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) override;
  void SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) override;
  void SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) override;
  void SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount, GpuView* const* targets,
                                               GpuView* depth, uint32_t uavStart, uint32_t uavCount,
                                               GpuView* const* uavs) override;
  void SetViewport(const GpuViewport& viewport) override;
  void SetBlendState(GpuBlendState* state, const float* blendFactor, uint32_t sampleMask) override;
  void SetRasterizerState(GpuRasterizerState* state) override;
  void SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) override;
  void SetInputLayout(GpuInputLayout* layout) override;
  void SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride, uint32_t offset) override;
  void SetIndexBuffer(GpuBuffer* buffer, GpuFormat format, uint32_t offset) override;
  void SetPrimitiveTopology(PrimitiveTopology topology) override;
  void ClearRenderTargetView(GpuView* view, const float rgba[4]) override;
  void ClearDepthStencilView(GpuView* view, float depth) override;
  void ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) override;
  void GenerateMips(GpuView* shaderResourceView) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  bool ReadBack(GpuTexture* texture, uint32_t mipLevel, void* out, uint32_t size) override;

 private:
  // Gives a new object its kind and creation number, and the log for its release.
  void Name(RecordedObject& object, const std::string& kind);
  void Write(const std::string& line) { log_->push_back(line); }

  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
  uint32_t nextId_ = 1;
};

}  // namespace ruvo
