// Sampler, blend, rasterizer and depth-stencil state objects. Each is constructed with the
// GpuContext and created once from a description that starts from the Direct3D 11 defaults
// (gpu_types.h).
#pragma once

#include "gpu/gpu_context.h"

namespace ruvo {

class GpuContext;

class Sampler {
 public:
  explicit Sampler(GpuContext* context) : context(context) {}
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  virtual ~Sampler();

  bool Create(const SamplerDesc* desc);
  GpuSamplerState* GetState() const { return state; }

 private:
  GpuContext* context;
  GpuSamplerState* state = nullptr;
};

class BlendState {
 public:
  explicit BlendState(GpuContext* context) : context(context) {}
  BlendState(const BlendState&) = delete;
  BlendState& operator=(const BlendState&) = delete;
  ~BlendState();

  bool Create(const BlendDesc* desc);
  // Sets this state on the output merger with a null blend factor and all samples.
  void Bind();
  GpuBlendState* GetState() const { return state; }

 private:
  GpuContext* context;
  GpuBlendState* state = nullptr;
};

class RasterizerState {
 public:
  explicit RasterizerState(GpuContext* context) : context(context) {}
  RasterizerState(const RasterizerState&) = delete;
  RasterizerState& operator=(const RasterizerState&) = delete;
  ~RasterizerState();

  bool Create(const RasterizerDesc* desc);
  void Bind();
  GpuRasterizerState* GetState() const { return state; }

 private:
  GpuContext* context;
  GpuRasterizerState* state = nullptr;
};

class DepthStencilState {
 public:
  explicit DepthStencilState(GpuContext* context) : context(context) {}
  DepthStencilState(const DepthStencilState&) = delete;
  DepthStencilState& operator=(const DepthStencilState&) = delete;
  ~DepthStencilState();

  bool Create(const DepthStencilDesc* desc);
  void Bind(uint32_t stencilRef = 0);
  GpuDepthStencilState* GetState() const { return state; }

 private:
  GpuContext* context;
  GpuDepthStencilState* state = nullptr;
};

}  // namespace ruvo
