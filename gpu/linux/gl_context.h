// The OpenGL 4.5 backend. Direct3D 11 conventions are reproduced with clip control (upper-left
// origin, depth 0..1) and clockwise front faces, so images land in memory with row 0 at the top
// exactly as on Direct3D and nothing needs flipping except the final present to a window.
//
// Create it with a current OpenGL 4.5 core context; it must be destroyed while that context is
// still current, after every object it made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "gpu/gpu_context.h"

namespace ruvo {

class GlView;
class GlBuffer;
class GlSamplerState;
class GlBlendState;
class GlRasterizerState;
class GlDepthStencilState;
class GlInputLayout;
class GlStageShader;

class GlContext : public GpuContext {
 public:
  // Null when the current context is not OpenGL 4.5 or more.
  static std::unique_ptr<GlContext> Create();
  ~GlContext() override;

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
  void PrepareStages(GpuStageShader* vertex, GpuStageShader* geometry,
                     GpuStageShader* pixel) override;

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

  // Shows a 2D texture in the window's default framebuffer, flipped (a window keeps row 0 at the
  // bottom) and stretched to the window's size.
  void PresentTexture(GpuTexture* texture, uint32_t windowWidth, uint32_t windowHeight);

  // Objects tell the context when they go, so no register keeps a dangling pointer.
  void Forget(const void* object);

 private:
  struct StageState {
    GlStageShader* shader = nullptr;
    GlBuffer* constantBuffers[kConstantBufferSlots] = {};
    GlView* resources[kShaderResourceSlots] = {};
    GlSamplerState* samplers[kSamplerSlots] = {};
  };
  static constexpr uint32_t kColorAttachments = 8;
  struct Attachments {
    uint32_t colorName[kColorAttachments] = {}, colorLevel[kColorAttachments] = {};
    uint32_t depthName = 0;
    bool operator==(const Attachments&) const = default;
  };

  GlContext();
  bool Initialise();
  uint32_t ProgramFor(GlStageShader* vertex, GlStageShader* geometry, GlStageShader* pixel);
  void BindStageResources(ShaderStage stage);
  void BindImages(GlStageShader* shader, GlView* const* views);
  void ApplyFramebuffer();
  void ApplyRasterizer();
  void ApplyBlend();
  void ApplyDepthStencil();

  StageState stages_[kShaderStageCount];
  GlView* computeUavs_[kUnorderedAccessSlots] = {};
  GlView* outputUavs_[kUnorderedAccessSlots] = {};
  GlView* renderTargets_[8] = {};
  uint32_t renderTargetCount_ = 0;
  GlView* depthView_ = nullptr;
  GpuViewport viewport_ = {0, 0, 1, 1, 0, 1};
  GlBlendState* blend_ = nullptr;
  float blendFactor_[4] = {1, 1, 1, 1};
  GlRasterizerState* rasterizer_ = nullptr;
  GlDepthStencilState* depthStencil_ = nullptr;
  uint32_t stencilRef_ = 0;
  GlInputLayout* inputLayout_ = nullptr;
  GlBuffer* vertexBuffer_ = nullptr;
  uint32_t vertexStride_ = 0, vertexOffset_ = 0;
  PrimitiveTopology topology_ = PrimitiveTopology::Undefined;

  uint32_t drawFramebuffer_ = 0;
  Attachments attached_;
  bool attachmentsValid_ = false;
  uint32_t clearFramebuffer_ = 0;
  uint32_t depthClearFramebuffer_ = 0;
  uint32_t readFramebuffer_ = 0;
  uint32_t emptyVertexArray_ = 0;
  uint32_t defaultSampler_ = 0;
  // Bound where a shader reads a register that holds no view: zero in all four channels, as
  // Direct3D reads an empty slot (GL's texture 0 would read opaque black).
  uint32_t emptyTexture2D_ = 0;
  uint32_t emptyTexture3D_ = 0;
  std::map<std::tuple<GlStageShader*, GlStageShader*, GlStageShader*>, uint32_t> programs_;
};

}  // namespace ruvo
