/*
 * Looks entries up by comparing each one's name with the given one and returns a pointer into this
 * reflection. A null name, an out-of-range buffer index or no match gives null.
 */
#include <cstring>

#include "gpu/gpu_context.h"

namespace ruvo {

const ShaderVariableInfo* ShaderReflection::FindVariable(uint32_t bufferIndex,
                                                         const char* name) const {
  if (!name || bufferIndex >= constantBuffers.size()) return nullptr;
  // The scan is linear and stops at the first match, so a repeated name always resolves to its
  // first entry.
  for (const ShaderVariableInfo& variable : constantBuffers[bufferIndex].variables) {
    if (variable.name == name) return &variable;
  }
  return nullptr;
}

const ShaderResourceBinding* ShaderReflection::FindResource(const char* name) const {
  if (!name) return nullptr;
  for (const ShaderResourceBinding& resource : resources) {
    if (resource.name == name) return &resource;
  }
  return nullptr;
}

}  // namespace ruvo
