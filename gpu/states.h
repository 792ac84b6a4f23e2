// Sampler, blend and rasterizer state objects. Each is constructed with the GraphicsDevice and
// created once from a description that starts from the Direct3D 11 defaults (gpu_types.h).
#pragma once

#include "gpu/gpu_context.h"

namespace ruvo {

class GraphicsDevice;

class Sampler {
 public:
  explicit Sampler(GraphicsDevice* device) : device(device) {}
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  virtual ~Sampler();

  bool Create(const SamplerDesc* desc);
  GpuSamplerState* GetState() const { return state; }

 private:
  GraphicsDevice* device;
  GpuSamplerState* state = nullptr;
};

class BlendState {
 public:
  explicit BlendState(GraphicsDevice* device) : device(device) {}
  BlendState(const BlendState&) = delete;
  BlendState& operator=(const BlendState&) = delete;
  ~BlendState();

  bool Create(const BlendDesc* desc);
  // Sets this state on the output merger with a null blend factor and all samples.
  void Bind();
  GpuBlendState* GetState() const { return state; }

 private:
  GraphicsDevice* device;
  GpuBlendState* state = nullptr;
};

class RasterizerState {
 public:
  explicit RasterizerState(GraphicsDevice* device) : device(device) {}
  RasterizerState(const RasterizerState&) = delete;
  RasterizerState& operator=(const RasterizerState&) = delete;
  ~RasterizerState();

  bool Create(const RasterizerDesc* desc);
  void Bind();
  GpuRasterizerState* GetState() const { return state; }

 private:
  GraphicsDevice* device;
  GpuRasterizerState* state = nullptr;
};

}  // namespace ruvo
