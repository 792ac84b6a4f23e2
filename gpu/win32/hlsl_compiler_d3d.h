// HLSL to Direct3D bytecode with D3DCompile, and the bytecode's declarations from D3DReflect in
// the backend-neutral reflection form. Used by the Direct3D 11 backend to compile, and by the
// recorder backend for reflection alone.
#pragma once

#include <d3dcommon.h>

#include <cstdint>
#include <string>

#include "gpu/gpu_context.h"

namespace ruvo {

// Compiles one entry point for one profile ("vs_5_0", "gs_4_0", "ps_5_0", "cs_5_0"). On success
// *bytecode holds a reference the caller releases; on failure the compiler's messages go to
// `errors` and to the debugger output.
bool compileHlsl(const char* source, uint32_t length, const char* entry, const char* profile,
                 ID3DBlob** bytecode, std::string* errors);

// Reads constant buffers (ordered by register), bound resources, the vertex input signature and
// the compute thread-group size. False when D3DReflect refuses the bytecode.
bool reflectBytecode(const void* bytecode, size_t size, ShaderReflection* reflection);

}  // namespace ruvo
