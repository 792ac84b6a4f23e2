/*
 * Builds the default descriptions the state objects start from, and wraps each backend state in an
 * object that creates it once through the GpuContext. Create returns false for a null context, a
 * null description or a second call. A failed backend creation also returns false and leaves the
 * state null. The blend, rasterizer and depth-stencil wrappers also have a Bind, which hands
 * whatever state they hold, null included, to the context.
 */
#include "gpu/states.h"

namespace ruvo {

SamplerDesc defaultSamplerDesc() {
  // A minimum and maximum level of detail of minus and plus kLargest leave mip selection unclamped
  // in both directions.
  constexpr float kLargest = 3.402823466e38f;
  return {Filter::MinMagMipLinear,
          AddressMode::Clamp,
          AddressMode::Clamp,
          AddressMode::Clamp,
          0.0f,
          1,
          ComparisonFunc::Never,
          {1, 1, 1, 1},
          -kLargest,
          kLargest};
}

BlendDesc defaultBlendDesc() {
  BlendDesc desc = {};
  // Every render-target entry gets blending off and a one/zero add, so the source colour passes
  // through unchanged.
  for (RenderTargetBlendDesc& target : desc.renderTarget) {
    target = {false,      Blend::One,  Blend::Zero,  BlendOp::Add,
              Blend::One, Blend::Zero, BlendOp::Add, 15};
  }
  return desc;
}

RasterizerDesc defaultRasterizerDesc() {
  return {FillMode::Solid, CullMode::Back, false, 0, 0.0f, 0.0f, true, false, false, false};
}

DepthStencilDesc defaultDepthStencilDesc() {
  const StencilFaceDesc keep = {StencilOp::Keep, StencilOp::Keep, StencilOp::Keep,
                                ComparisonFunc::Always};
  // Depth test and depth write are on with Less. Stencil is off, though its masks and its
  // keep-everything faces are still filled in.
  return {true, true, ComparisonFunc::Less, false, 0xFF, 0xFF, keep, keep};
}

Sampler::~Sampler() { releaseObject(state); }

bool Sampler::Create(const SamplerDesc* desc) {
  // A non-null state means an earlier Create succeeded, so the object is never re-created and
  // never leaks its first state.
  if (!context || !desc || state) return false;
  state = context->CreateSamplerState(*desc);
  return state != nullptr;
}

BlendState::~BlendState() { releaseObject(state); }

bool BlendState::Create(const BlendDesc* desc) {
  if (!context || !desc || state) return false;
  state = context->CreateBlendState(*desc);
  return state != nullptr;
}

void BlendState::Bind() {
  if (context) context->SetBlendState(state, nullptr, 0xFFFFFFFF);
}

RasterizerState::~RasterizerState() { releaseObject(state); }

bool RasterizerState::Create(const RasterizerDesc* desc) {
  if (!context || !desc || state) return false;
  state = context->CreateRasterizerState(*desc);
  return state != nullptr;
}

void RasterizerState::Bind() {
  if (context) context->SetRasterizerState(state);
}

DepthStencilState::~DepthStencilState() { releaseObject(state); }

bool DepthStencilState::Create(const DepthStencilDesc* desc) {
  if (!context || !desc || state) return false;
  state = context->CreateDepthStencilState(*desc);
  return state != nullptr;
}

void DepthStencilState::Bind(uint32_t stencilRef) {
  if (context) context->SetDepthStencilState(state, stencilRef);
}

}  // namespace ruvo
