/*
 * Implements the recorder's overrides. Each one first forwards the call to RecorderContext, then
 * mirrors the binding in its own fields, and a binding stays until it is overwritten. At each Draw
 * or Dispatch, Record turns the mirrored state into a PassRecord. DescribeStage uses the shader's
 * reflection to tie each declared resource name to whatever is bound at its bind point. Objects
 * are reported through names_, a pointer-to-name map filled by NameAssets, so recording before
 * NameAssets reports every object as "unnamed".
 */
#include "pass_recorder.h"

#include <cstring>

namespace ruvo::testing {

// Every view the texture exposes is mapped to the same asset name, so the pass reports that name
// whichever view is bound. A null texture, such as an asset that was not created, is skipped.
void PassRecorder::NameTexture(const char* name, Texture* texture) {
  if (!texture) return;
  const std::string base = name;
  if (texture->GetShaderResourceView()) names_[texture->GetShaderResourceView()] = base;
  if (texture->GetRenderTargetView()) names_[texture->GetRenderTargetView()] = base;
  if (texture->GetUnorderedAccessView()) names_[texture->GetUnorderedAccessView()] = base;
  if (auto* depth = dynamic_cast<DepthBuffer*>(texture)) {
    if (depth->GetDepthStencilView()) names_[depth->GetDepthStencilView()] = base;
  }
  // The resource itself is named as well, so that Map can log an upload into this texture.
  if (auto* plain = dynamic_cast<Texture2D*>(texture)) names_[plain->GetResource()] = base;
}

// The key is the stage object that SetShader receives. That lets Record name the program and
// DescribeStage find the Shader that holds the reflection and constants. A stage with no stage
// object registers nothing.
void PassRecorder::NameStages(const char* program, Shader* stage) {
  if (stage->GetStageObject()) {
    names_[stage->GetStageObject()] = program;
    stages_[stage->GetStageObject()] = stage;
  }
}

void PassRecorder::NameAssets(ShowAssets& a, GpuView* backBufferView) {
  // Names are stored in a map, so if two assets share an object, the later assignment wins.
  names_[backBufferView] = "BackBuffer";
  const std::pair<const char*, Texture*> textures[] = {
      {"SceneDepth", a.SceneDepth.get()},
      {"SceneTarget", a.SceneTarget.get()},
      {"PostTargetA", a.PostTargetA.get()},
      {"PostTargetB", a.PostTargetB.get()},
      {"NormalMapTexture", a.NormalMapTexture.get()},
      {"RetroScreenTexture", a.RetroScreenTexture.get()},
      {"TitleTexture", a.TitleTexture.get()},
      {"BlurHalf", a.BlurHalf.get()},
      {"BlurQuarter", a.BlurQuarter.get()},
      {"BlurEighth", a.BlurEighth.get()},
      {"StaticVoxels", a.StaticVoxels.get()},
      {"DynamicVoxels", a.DynamicVoxels.get()},
      {"CombinedVoxels", a.CombinedVoxels.get()},
  };
  for (const auto& [name, texture] : textures) NameTexture(name, texture);
  for (uint32_t i = 0; i < kLitSurfaceTargets; ++i) {
    // Lit surface targets take their names from the asset field of the kLitSurfaceSlots table,
    // indexed in step with a.LitSurface.
    NameTexture(kLitSurfaceSlots[i].asset, a.LitSurface[i].get());
  }
  names_[a.WrapSampler->GetState()] = "WrapSampler";
  names_[a.ClampSampler->GetState()] = "ClampSampler";
  names_[a.PointSampler->GetState()] = "PointSampler";
  names_[a.DefaultRaster->GetState()] = "DefaultRaster";
  names_[a.NoCullRaster->GetState()] = "NoCullRaster";
  names_[a.OpaqueBlend->GetState()] = "OpaqueBlend";
  names_[a.AlphaBlend->GetState()] = "AlphaBlend";
  // Every stage of a program, or its single compute stage, gets the shader's source name, so a
  // pass reports the same program name whichever stage is asked.
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const ShowShader shader = static_cast<ShowShader>(i);
    const char* name = showShaderSource(shader).name;
    if (ComputeShader* compute = a.Compute(shader)) NameStages(name, compute);
    if (ShaderProgram* program = a.Program(shader)) {
      NameStages(name, program->GetVertexShader());
      NameStages(name, program->GetGeometryShader());
      NameStages(name, program->GetPixelShader());
    }
  }
}

// A null pointer gives "null" and an unknown one gives "unnamed"; Map depends on that exact string
// to leave unnamed uploads out of the events.
std::string PassRecorder::NameOf(const void* object) const {
  if (!object) return "null";
  const auto found = names_.find(object);
  return found == names_.end() ? "unnamed" : found->second;
}

void PassRecorder::SetShader(ShaderStage stage, GpuStageShader* shader) {
  RecorderContext::SetShader(stage, shader);
  // The mirrored shader decides which Shader DescribeStage reflects at the next draw or dispatch.
  stage_[static_cast<uint32_t>(stage)].shader = shader;
}

void PassRecorder::SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) {
  RecorderContext::SetShaderResource(stage, slot, view);
  stage_[static_cast<uint32_t>(stage)].views[slot] = view;
}

void PassRecorder::SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) {
  RecorderContext::SetSampler(stage, slot, sampler);
  stage_[static_cast<uint32_t>(stage)].samplers[slot] = sampler;
}

void PassRecorder::SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) {
  RecorderContext::SetComputeUnorderedAccessView(slot, view);
  computeUavs_[slot] = view;
}

void PassRecorder::SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) {
  RecorderContext::SetRenderTargets(count, targets, depth);
  targets_.assign(targets, targets + count);
  depth_ = depth;
  // Binding only render targets also drops the UAVs that a prior
  // SetRenderTargetsAndUnorderedAccessViews recorded, so a later draw does not report them.
  pixelUavs_.clear();
}

void PassRecorder::SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount,
                                                           GpuView* const* targets, GpuView* depth,
                                                           uint32_t uavStart, uint32_t uavCount,
                                                           GpuView* const* uavs) {
  RecorderContext::SetRenderTargetsAndUnorderedAccessViews(targetCount, targets, depth, uavStart,
                                                           uavCount, uavs);
  targets_.assign(targets, targets + targetCount);
  depth_ = depth;
  pixelUavs_.assign(uavs, uavs + uavCount);
}

void PassRecorder::SetBlendState(GpuBlendState* state, const float* factor, uint32_t mask) {
  RecorderContext::SetBlendState(state, factor, mask);
  blend_ = state;
}

void PassRecorder::SetRasterizerState(GpuRasterizerState* state) {
  RecorderContext::SetRasterizerState(state);
  raster_ = state;
}

void PassRecorder::SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) {
  RecorderContext::SetDepthStencilState(state, stencilRef);
  depthStencil_ = state;
}

// The base result is returned unchanged; only maps of named resources log "upload X", so unnamed
// buffers stay out of the events.
bool PassRecorder::Map(GpuResource* resource, MappedSubresource* mapped) {
  const bool mappedOk = RecorderContext::Map(resource, mapped);
  const std::string name = NameOf(resource);
  if (name != "unnamed") events_.push_back("upload " + name);
  return mappedOk;
}

void PassRecorder::ClearRenderTargetView(GpuView* view, const float rgba[4]) {
  RecorderContext::ClearRenderTargetView(view, rgba);
  // Clears are logged even for an unnamed view, as "clear unnamed".
  events_.push_back("clear " + NameOf(view));
}

void PassRecorder::ClearDepthStencilView(GpuView* view, float depth) {
  RecorderContext::ClearDepthStencilView(view, depth);
  events_.push_back("clear " + NameOf(view));
}

void PassRecorder::ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) {
  RecorderContext::ClearUnorderedAccessViewFloat(view, values);
  events_.push_back("clear " + NameOf(view));
}

void PassRecorder::GenerateMips(GpuView* view) {
  RecorderContext::GenerateMips(view);
  events_.push_back("mips " + NameOf(view));
}

void PassRecorder::Draw(uint32_t vertexCount, uint32_t startVertex) {
  RecorderContext::Draw(vertexCount, startVertex);
  Record(false, "Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
}

void PassRecorder::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  RecorderContext::Dispatch(x, y, z);
  Record(true, "Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

// Stages not found in stages_, including a null shader, add nothing. Texture and sampler bindings
// report the object at their bind point, or "null" if the slot is empty; other binding types are
// ignored. Only the first constant buffer is read, as size/4 floats from the CPU-side constants: a
// 12-byte variable at offset 16 becomes three floats read from bytes 16 to 27.
void PassRecorder::DescribeStage(const StageState& state, PassRecord& pass) const {
  const auto found = stages_.find(state.shader);
  if (found == stages_.end()) return;
  const Shader* shader = found->second;
  const ShaderReflection* reflection = shader->GetReflection();
  for (const ShaderResourceBinding& binding : reflection->resources) {
    if (binding.type == ShaderInputType::Texture) {
      pass.resources[binding.name] = NameOf(state.views[binding.bindPoint]);
    } else if (binding.type == ShaderInputType::Sampler) {
      pass.resources[binding.name] = NameOf(state.samplers[binding.bindPoint]);
    }
  }
  // There is nothing to read when the shader declares no constant buffer or holds no constant
  // data.
  if (reflection->constantBuffers.empty() || !shader->GetConstants()) return;
  for (const ShaderVariableInfo& variable : reflection->constantBuffers[0].variables) {
    std::vector<float> values(variable.size / 4);
    std::memcpy(values.data(), shader->GetConstants() + variable.startOffset, values.size() * 4);
    pass.constants[variable.name] = values;
  }
}

// A dispatch is described from the compute stage and a draw from the pixel stage. Compute targets
// list only the non-null UAV slots, in slot order. Draw targets list the render targets, then
// "depth:X", then every pixel UAV, including null ones as "uav:null".
void PassRecorder::Record(bool compute, const std::string& call) {
  PassRecord pass;
  pass.call = call;
  const ShaderStage main = compute ? ShaderStage::Compute : ShaderStage::Pixel;
  pass.program = NameOf(stage_[static_cast<uint32_t>(main)].shader);
  if (compute) {
    for (GpuView* uav : computeUavs_) {
      if (uav) pass.targets.push_back("uav:" + NameOf(uav));
    }
    DescribeStage(stage_[static_cast<uint32_t>(ShaderStage::Compute)], pass);
  } else {
    for (GpuView* target : targets_) pass.targets.push_back(NameOf(target));
    if (depth_) pass.targets.push_back("depth:" + NameOf(depth_));
    for (GpuView* uav : pixelUavs_) pass.targets.push_back("uav:" + NameOf(uav));
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Geometry, ShaderStage::Pixel}) {
      DescribeStage(stage_[static_cast<uint32_t>(stage)], pass);
    }
    pass.blend = NameOf(blend_);
    pass.raster = NameOf(raster_);
    // A null depth-stencil state is reported as "default" rather than "null".
    pass.depthStencil = depthStencil_ ? NameOf(depthStencil_) : "default";
    // A draw with no pixel shader is a depth-only pass, so it is named after its vertex program
    // plus " depth", for example "LitProgram depth".
    if (!stage_[static_cast<uint32_t>(ShaderStage::Pixel)].shader) {
      pass.program = NameOf(stage_[static_cast<uint32_t>(ShaderStage::Vertex)].shader) + " depth";
    }
  }
  // The "pass P" event interleaves with clears, mips and uploads in call order, which shows what
  // ran before each pass.
  events_.push_back("pass " + pass.program);
  passes_.push_back(pass);
}

}  // namespace ruvo::testing
