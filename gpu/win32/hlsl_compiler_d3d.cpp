/*
 * Compiles HLSL with D3DCompile and converts D3DReflect's description of the bytecode into a
 * ShaderReflection. compileHlsl returns either a bytecode reference or the compiler's message
 * text. reflectBytecode resets the reflection and fills it through three helpers: constant
 * buffers, bound resources and vertex inputs, then adds the thread-group size.
 * compileForReflection chains the two and releases the bytecode. The helpers skip any entry whose
 * description cannot be read instead of failing the whole shader.
 */
#include "gpu/win32/hlsl_compiler_d3d.h"

#include <windows.h>
// After windows.h, which they build on.
#include <d3d11shader.h>
#include <d3dcompiler.h>

#include <algorithm>
#include <cctype>

#include "gpu/shader_reflector.h"

namespace ruvo {

namespace {

// Nulls the pointer after releasing it, so a second call on the same variable does nothing.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The buffer size can include terminating zeros; they are stripped so the text concatenates and
// prints cleanly. A null blob gives an empty string.
std::string blobText(ID3DBlob* blob) {
  if (!blob) return {};
  const char* text = static_cast<const char*>(blob->GetBufferPointer());
  std::string result(text, blob->GetBufferSize());
  while (!result.empty() && result.back() == '\0') result.pop_back();
  return result;
}

// A null name becomes empty. toupper goes through unsigned char so bytes above 127 are not passed
// as negative values.
std::string upperCase(const char* text) {
  std::string result = text ? text : "";
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Structured and byte-address buffers are reported as Texture, since they bind the same way. Any
// other type clears *known, and the caller drops that resource.
ShaderInputType inputTypeOf(D3D_SHADER_INPUT_TYPE type, bool* known) {
  *known = true;
  switch (type) {
    case D3D_SIT_CBUFFER:
      return ShaderInputType::ConstantBuffer;
    case D3D_SIT_TEXTURE:
    case D3D_SIT_STRUCTURED:
    case D3D_SIT_BYTEADDRESS:
      return ShaderInputType::Texture;
    case D3D_SIT_SAMPLER:
      return ShaderInputType::Sampler;
    case D3D_SIT_UAV_RWTYPED:
    case D3D_SIT_UAV_RWSTRUCTURED:
    case D3D_SIT_UAV_RWBYTEADDRESS:
    case D3D_SIT_UAV_APPEND_STRUCTURED:
    case D3D_SIT_UAV_CONSUME_STRUCTURED:
    case D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER:
      return ShaderInputType::UnorderedAccess;
    default:
      *known = false;  // texture buffers: not used by the show
      return ShaderInputType::Texture;
  }
}

// Constant buffers appear here too, as ConstantBuffer entries. A resource whose description fails
// or whose type is unknown is left out.
void reflectResources(ID3D11ShaderReflection* reflector, const D3D11_SHADER_DESC& desc,
                      ShaderReflection* out) {
  for (UINT i = 0; i < desc.BoundResources; ++i) {
    D3D11_SHADER_INPUT_BIND_DESC bind = {};
    if (FAILED(reflector->GetResourceBindingDesc(i, &bind))) continue;
    bool known = false;
    const ShaderInputType type = inputTypeOf(bind.Type, &known);
    if (known) out->resources.push_back({bind.Name ? bind.Name : "", type, bind.BindPoint});
  }
}

void reflectConstantBuffers(ID3D11ShaderReflection* reflector, const D3D11_SHADER_DESC& desc,
                            ShaderReflection* out) {
  for (UINT i = 0; i < desc.ConstantBuffers; ++i) {
    ID3D11ShaderReflectionConstantBuffer* buffer = reflector->GetConstantBufferByIndex(i);
    D3D11_SHADER_BUFFER_DESC bufferDesc = {};
    // Only true cbuffers are kept; tbuffers and other buffer kinds are skipped.
    if (!buffer || FAILED(buffer->GetDesc(&bufferDesc)) || bufferDesc.Type != D3D_CT_CBUFFER)
      continue;
    ShaderConstantBufferInfo info;
    info.name = bufferDesc.Name ? bufferDesc.Name : "";
    info.size = bufferDesc.Size;
    // Stays 0 when the name lookup below fails.
    info.bindPoint = 0;
    D3D11_SHADER_INPUT_BIND_DESC bind = {};
    if (SUCCEEDED(reflector->GetResourceBindingDescByName(info.name.c_str(), &bind)))
      info.bindPoint = bind.BindPoint;
    for (UINT v = 0; v < bufferDesc.Variables; ++v) {
      ID3D11ShaderReflectionVariable* variable = buffer->GetVariableByIndex(v);
      D3D11_SHADER_VARIABLE_DESC variableDesc = {};
      if (!variable || FAILED(variable->GetDesc(&variableDesc))) continue;
      info.variables.push_back({variableDesc.Name ? variableDesc.Name : "",
                                variableDesc.StartOffset, variableDesc.Size});
    }
    out->constantBuffers.push_back(std::move(info));
  }
  // The sort is stable, so buffers sharing a bind point keep the order reflection listed them in.
  std::stable_sort(out->constantBuffers.begin(), out->constantBuffers.end(),
                   [](const ShaderConstantBufferInfo& a, const ShaderConstantBufferInfo& b) {
                     return a.bindPoint < b.bindPoint;
                   });
}

// Counts the set bits of the signature mask: 0b0111 (xyz) gives 3, 0b1111 gives 4.
uint32_t componentCount(BYTE mask) {
  uint32_t count = 0;
  for (; mask; mask >>= 1) count += mask & 1;
  return count;
}

// The shader type sits in the high word of the version (the header lacks the named constants).
constexpr UINT kVertexShaderType = 1;
UINT shaderTypeOf(UINT version) { return (version >> 16) & 0xFFFF; }

void reflectInputs(ID3D11ShaderReflection* reflector, const D3D11_SHADER_DESC& desc,
                   ShaderReflection* out) {
  // Only a vertex shader reports inputs; every other stage leaves the list empty.
  if (shaderTypeOf(desc.Version) != kVertexShaderType) return;
  for (UINT i = 0; i < desc.InputParameters; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC parameter = {};
    if (FAILED(reflector->GetInputParameterDesc(i, &parameter))) continue;
    if (parameter.SystemValueType != D3D_NAME_UNDEFINED) continue;  // SV_VertexID and the like
    out->inputs.push_back({upperCase(parameter.SemanticName), parameter.SemanticIndex,
                           componentCount(parameter.Mask)});
  }
}

}  // namespace

bool compileHlsl(const char* source, uint32_t length, const char* entry, const char* profile,
                 ID3DBlob** bytecode, std::string* errors) {
  *bytecode = nullptr;
  ID3DBlob* messages = nullptr;
  const HRESULT result = D3DCompile(source, length, nullptr, nullptr, nullptr, entry, profile, 0, 0,
                                    bytecode, &messages);
  std::string text = blobText(messages);
  // The message blob is freed on success as well, since it may hold only warnings.
  release(messages);
  if (SUCCEEDED(result) && *bytecode) return true;
  // Any bytecode D3DCompile produced alongside a failure is dropped.
  release(*bytecode);
  // On failure, errors is never left empty.
  if (text.empty()) text = "D3DCompile failed without a message";
  // Seen in a debugger or a debug-output viewer; the show itself goes on without this stage.
  const std::string line =
      std::string("ruvo: ") + (entry ? entry : "") + " (" + (profile ? profile : "") + "): " + text;
  OutputDebugStringA(line.c_str());
  // errors may be null; the text has already gone to the debug output.
  if (errors) *errors = std::move(text);
  return false;
}

bool reflectBytecode(const void* bytecode, size_t size, ShaderReflection* reflection) {
  ID3D11ShaderReflection* reflector = nullptr;
  if (FAILED(D3DReflect(bytecode, size, IID_ID3D11ShaderReflection,
                        reinterpret_cast<void**>(&reflector))) ||
      !reflector) {
    return false;
  }
  D3D11_SHADER_DESC desc = {};
  const bool described = SUCCEEDED(reflector->GetDesc(&desc));
  // On a GetDesc failure, *reflection is left untouched rather than half filled.
  if (described) {
    *reflection = ShaderReflection{};
    reflectConstantBuffers(reflector, desc, reflection);
    reflectResources(reflector, desc, reflection);
    reflectInputs(reflector, desc, reflection);
    UINT x = 0, y = 0, z = 0;
    reflector->GetThreadGroupSize(&x, &y, &z);
    reflection->threadGroupSize[0] = x;
    reflection->threadGroupSize[1] = y;
    reflection->threadGroupSize[2] = z;
  }
  // Released on both paths. Every name was already copied into std::string, so nothing in the
  // reflection points into the reflector.
  reflector->Release();
  return described;
}

ReflectedShader compileForReflection(const char* source, uint32_t length, const char* entry,
                                     const char* profile) {
  ReflectedShader reflected;
  ID3DBlob* bytecode = nullptr;
  // A compile failure returns at once, carrying the compiler's message.
  if (!compileHlsl(source, length, entry, profile, &bytecode, &reflected.errors)) return reflected;
  reflected.ok = reflectBytecode(bytecode->GetBufferPointer(), bytecode->GetBufferSize(),
                                 &reflected.reflection);
  // A reflection failure replaces the errors with a fixed message, because D3DReflect gives none.
  if (!reflected.ok) reflected.errors = "D3DReflect refused the bytecode";
  bytecode->Release();
  return reflected;
}

}  // namespace ruvo
