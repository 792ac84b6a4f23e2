// Compiles HLSL for its reflection alone, with the platform's own compiler: the recorder backend
// uses it so that a recorded program declares exactly what the real backend would see.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/gpu_context.h"

namespace ruvo {

struct ReflectedShader {
  bool ok = false;
  std::string errors;
  ShaderReflection reflection;
};

ReflectedShader compileForReflection(const char* source, uint32_t length, const char* entry,
                                     const char* profile);

}  // namespace ruvo
