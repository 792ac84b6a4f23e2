// HLSL source to GLSL 4.50 with Direct3D-style reflection: glslang's HLSL front end makes SPIR-V,
// SPIRV-Cross turns it into GLSL. Used by the OpenGL backend to compile, and by the recorder
// backend for reflection alone.
//
// The generated GLSL keeps Direct3D's model: separate textures and samplers become one combined
// sampler per (texture, sampler) pair at a unit of its own, and the draw binds each unit from the
// stage's texture and sampler registers. Constant buffers keep the HLSL packing in memory (that
// is what names and offsets refer to) and are repacked to std140 on upload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_context.h"

namespace ruvo {

// One combined sampler of the generated GLSL: the texture unit it reads, filled from the stage's
// texture register and sampler register (kNoSampler for texel fetches, which use no sampler).
struct CombinedSamplerUnit {
  uint32_t textureRegister;
  uint32_t samplerRegister;
  uint32_t unit;
};
constexpr uint32_t kNoSampler = 0xFFFFFFFF;

// Copies from the HLSL-packed memory copy of a constant buffer to its std140 form.
struct ConstantCopy {
  uint32_t hlslOffset;
  uint32_t glslOffset;
  uint32_t size;
};

struct ConstantBlockLayout {
  uint32_t glslSize;
  std::vector<ConstantCopy> copies;
};

// Shader-visible texture units per stage: vertex, geometry, pixel, compute.
constexpr uint32_t kTextureUnitsPerStage = 16;
uint32_t textureUnitBase(ShaderStage stage);
// Uniform-buffer binding point of a stage's constant-buffer register.
uint32_t uniformBinding(ShaderStage stage, uint32_t slot);
// The vertex attribute location that carries a vertex input semantic (e.g. "COLOR", 1).
uint32_t vertexInputLocation(const std::string& semanticName, uint32_t semanticIndex);

struct TranslatedShader {
  bool ok = false;
  std::string errors;
  ShaderStage stage = ShaderStage::Vertex;
  std::string glsl;
  ShaderReflection reflection;
  std::vector<CombinedSamplerUnit> samplerUnits;
  std::vector<uint32_t> imageRegisters;           // image unit = unordered-access register
  std::vector<ConstantBlockLayout> blockLayouts;  // one per reflection.constantBuffers entry
};

// Profiles "vs_*", "gs_*", "ps_*" and "cs_*" select the stage.
bool stageFromProfile(const char* profile, ShaderStage* stage);

TranslatedShader translateHlsl(const char* source, uint32_t length, const char* entry,
                               const char* profile);

// Applies a block layout: std140 bytes from the HLSL-packed constants (out has glslSize bytes).
void repackConstants(const ConstantBlockLayout& layout, const uint8_t* hlsl, uint32_t hlslSize,
                     uint8_t* out);

}  // namespace ruvo
