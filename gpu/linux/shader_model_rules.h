// The shader model of a profile, and what a compiled entry point uses beyond it.
//
// glslang compiles any HLSL it understands whatever the profile says, while the Windows compiler
// refuses, for example, geometry-shader instancing in a "gs_4_0" program. The compiled SPIR-V of
// one entry point (dead code already removed, so only what the entry point reaches counts) is
// checked here against the features the profile's shader model has, so that a program that would
// fail on Windows fails here too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_types.h"

namespace ruvo {

struct ShaderModel {
  uint32_t major;
  uint32_t minor;
};

// "gs_4_0" -> 4.0. Only the models with these stages are accepted: 4.0, 4.1 and 5.0 (compute in
// 4.x being the restricted form of it).
bool shaderModelFromProfile(const char* profile, ShaderModel* model);

// An empty string when the code stays within the model; otherwise what exceeds it, e.g.
// "geometry-shader instancing ([instance]) needs shader model 5.0".
std::string shaderModelViolation(const std::vector<uint32_t>& spirv, ShaderStage stage,
                                 ShaderModel model);

}  // namespace ruvo
