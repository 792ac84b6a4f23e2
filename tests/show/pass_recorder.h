// A recorder that also keeps the context's register state, and at every draw or dispatch writes
// down what that pass sees: its program, the targets it writes, the texture and sampler behind
// every resource name its stages declare (whatever left it there), and its constants by name.
// Objects are reported by the show's asset names, so expectations read like the frame's recipe.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "gpu/recorder_context.h"
#include "gpu/shader.h"
#include "show/show_assets.h"

namespace ruvo::testing {

struct PassRecord {
  std::string program;               // e.g. "LitProgram"; "LitProgram depth" with no pixel stage
  std::string call;                  // "Draw 4 0" or "Dispatch 2 3 1"
  std::vector<std::string> targets;  // render targets, then "depth:X", then "uav:X"
  std::map<std::string, std::string> resources;  // HLSL name -> asset ("null" when empty)
  std::map<std::string, std::vector<float>> constants;
  std::string blend, raster, depthStencil;  // "default" for the default depth state
};

class PassRecorder : public RecorderContext {
 public:
  // Names every view, state and stage of the assets; call once they exist.
  void NameAssets(ShowAssets& assets, GpuView* backBufferView);

  // Passes and the other events that matter ("clear X", "mips X", "upload X", "pass P") since
  // the last ClearPasses.
  const std::vector<PassRecord>& Passes() const { return passes_; }
  const std::vector<std::string>& Events() const { return events_; }
  void ClearPasses() {
    passes_.clear();
    events_.clear();
  }
  std::string NameOf(const void* object) const;

  void SetShader(ShaderStage stage, GpuStageShader* shader) override;
  void SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) override;
  void SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) override;
  void SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) override;
  void SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) override;
  void SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount, GpuView* const* targets,
                                               GpuView* depth, uint32_t uavStart, uint32_t uavCount,
                                               GpuView* const* uavs) override;
  void SetBlendState(GpuBlendState* state, const float* blendFactor, uint32_t sampleMask) override;
  void SetRasterizerState(GpuRasterizerState* state) override;
  void SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) override;
  bool Map(GpuResource* resource, MappedSubresource* mapped) override;
  void ClearRenderTargetView(GpuView* view, const float rgba[4]) override;
  void ClearDepthStencilView(GpuView* view, float depth) override;
  void ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) override;
  void GenerateMips(GpuView* view) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;

 private:
  struct StageState {
    GpuStageShader* shader = nullptr;
    std::array<GpuView*, kShaderResourceSlots> views{};
    std::array<GpuSamplerState*, kSamplerSlots> samplers{};
  };
  void NameStages(const char* program, Shader* stage);
  void NameTexture(const char* name, Texture* texture);
  void Record(bool compute, const std::string& call);
  void DescribeStage(const StageState& state, PassRecord& pass) const;

  std::map<const void*, std::string> names_;
  std::map<const GpuStageShader*, Shader*> stages_;
  std::array<StageState, kShaderStageCount> stage_{};
  std::vector<GpuView*> targets_;
  GpuView* depth_ = nullptr;
  std::vector<GpuView*> pixelUavs_;
  std::array<GpuView*, kUnorderedAccessSlots> computeUavs_{};
  GpuBlendState* blend_ = nullptr;
  GpuRasterizerState* raster_ = nullptr;
  GpuDepthStencilState* depthStencil_ = nullptr;
  std::vector<PassRecord> passes_;
  std::vector<std::string> events_;
};

}  // namespace ruvo::testing
