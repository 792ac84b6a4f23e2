/*
 * Wraps compiled shader stages for a GpuContext. A Shader compiles one entry point once and
 * creates its stage object. From the reflection it sets up a CPU copy of constant buffer 0 and a
 * dynamic GPU buffer of the same size. Constant setters write the copy and mark it dirty; binding
 * or dispatching then uploads it through Map and Unmap before setting the shader. Resource and
 * sampler setters resolve names to bind points through the reflection and skip names it lacks.
 * ComputeShader tracks its output size and dispatches enough groups to cover it, while
 * ShaderProgram compiles ps_main, vs_main and gs_main from one source and forwards each setter to
 * the stages in its mask.
 */
#include "gpu/shader.h"

#include <algorithm>
#include <cstdio>

#include "gpu/states.h"
#include "gpu/texture.h"
#include "runtime/heap.h"
#include "runtime/math.h"
#include "runtime/probe.h"

namespace ruvo {

// ---- Shader ----

Shader::Shader(GpuContext* context, ShaderStage stage, const char* profile)
    : context(context), stage(stage), profile(profile) {}

// reflection and constantBufferReflection point into the released code object, so they are cleared
// as well.
Shader::~Shader() {
  releaseObject(stageObject);
  releaseObject(bytecode);
  releaseObject(constantBuffer);
  freeBlock(constants);
  constants = nullptr;
  reflection = nullptr;
  constantBufferReflection = nullptr;
}

GpuContext* Shader::Context() const { return context; }

bool Shader::Compile(const char* source, int32_t length, const char* entry) {
  GpuContext* context = Context();
  // A shader compiles at most once: a call made when bytecode is already set returns false.
  if (!context || !source || !entry || bytecode) return false;
  // -1 means a NUL-terminated source, whose length is measured here.
  if (length == -1) length = stringLength(source);
  if (length < 0) return false;
  std::string errors;
  bytecode = context->CompileShader(source, static_cast<uint32_t>(length), entry, profile, &errors);
  if (!bytecode) {
    std::fprintf(
        stderr, "ruvo: shader program \"%s\", stage %s (entry %s) failed to compile:\n%s\n",
        programName.empty() ? "(unnamed)" : programName.c_str(), profile, entry, errors.c_str());
    if (probing()) {
      // The compiler's first message, shortened to fit one line of the test log.
      const std::string first = errors.substr(0, std::min(errors.find('\n'), size_t{160}));
      probeEvent("shader %s, %s (%s) failed to compile: %s",
                 programName.empty() ? "(unnamed)" : programName.c_str(), profile, entry,
                 first.c_str());
    }
    return false;
  }
  // Code and stage object are kept even if a later step fails, so a failed shader still cannot be
  // compiled again.
  stageObject = context->CreateStageShader(stage, bytecode);
  if (!stageObject) return false;
  return SetUpReflection(context);
}

bool Shader::SetUpReflection(GpuContext* context) {
  reflection = &bytecode->Reflection();
  // Without a constant buffer, or with an empty one, constantSize stays 0 and every SetConstant
  // returns early.
  if (reflection->constantBuffers.empty()) return true;
  constantBufferReflection = &reflection->constantBuffers[0];
  constantSize = constantBufferReflection->size;
  if (constantSize == 0) return true;
  constants = static_cast<uint8_t*>(allocZeroed(constantSize));
  // Dynamic with CPU write access so that UploadConstants can Map it; the code object goes in as
  // the layout for backends that decode uploads.
  const BufferDesc desc = {
      constantSize, Usage::Dynamic, BindFlag::ConstantBuffer, kCpuAccessWrite, 0, 0};
  const SubresourceData initial = {constants, 0, 0};
  constantBuffer = context->CreateBuffer(desc, &initial, bytecode);
  return constantBuffer != nullptr;
}

void Shader::BindStage() {
  GpuContext* context = Context();
  if (!context) return;
  // Pending constant writes are uploaded before the shader and its buffer are bound.
  FlushConstants();
  context->SetShader(stage, stageObject);
  // Always slot 0, the only buffer SetUpReflection creates.
  context->SetConstantBuffer(stage, 0, constantBuffer);
}

const ShaderResourceBinding* Shader::FindBinding(const char* name, ShaderInputType type) const {
  if (!reflection) return nullptr;
  const ShaderResourceBinding* binding = reflection->FindResource(name);
  // A name bound as another input type counts as absent, e.g. a texture name passed to SetSampler.
  return binding && binding->type == type ? binding : nullptr;
}

void Shader::SetShaderResource(const char* name, GpuView* view) {
  GpuContext* context = Context();
  const ShaderResourceBinding* binding = FindBinding(name, ShaderInputType::Texture);
  if (context && binding) context->SetShaderResource(stage, binding->bindPoint, view);
}

void Shader::SetSampler(const char* name, Sampler* sampler) {
  GpuContext* context = Context();
  const ShaderResourceBinding* binding = FindBinding(name, ShaderInputType::Sampler);
  if (context && binding) {
    context->SetSampler(stage, binding->bindPoint, sampler ? sampler->GetState() : nullptr);
  }
}

void Shader::SetTexture(const char* name, Texture* texture) {
  SetShaderResource(name, texture ? texture->GetShaderResourceView() : nullptr);
}

void Shader::SetConstant(const char* name, const void* data, uint32_t byteCount) {
  if (constantSize == 0 || !data) return;
  const ShaderVariableInfo* variable = reflection->FindVariable(0, name);
  // Unknown names and offsets outside the block are ignored.
  if (!variable || variable->startOffset >= constantSize) return;
  // The count comes from the setter; a write that would run past the block is clipped.
  const uint32_t room = constantSize - variable->startOffset;
  // Example: a 64-byte block, a variable at offset 56 and SetMatrix's 64 bytes give a room of 8,
  // so 8 bytes are copied.
  copyMemory(constants + variable->startOffset, data, byteCount < room ? byteCount : room);
  // Only the CPU copy changes; the upload waits for the next BindStage or Dispatch.
  dirty = true;
}

// Byte counts are 4 per float, so these pass 1, 2, 3, 4 and 16 floats.
void Shader::SetFloat(const char* name, float value) { SetConstant(name, &value, 4); }
void Shader::SetFloat2(const char* name, const float* values) { SetConstant(name, values, 8); }
void Shader::SetFloat3(const char* name, const float* values) { SetConstant(name, values, 12); }
void Shader::SetFloat4(const char* name, const float* values) { SetConstant(name, values, 16); }
void Shader::SetMatrix(const char* name, const float* values) { SetConstant(name, values, 64); }

void Shader::UploadConstants() {
  GpuContext* context = Context();
  MappedSubresource mapped;
  if (!context || constantSize == 0 || !constantBuffer) return;
  if (!context->Map(constantBuffer, &mapped)) return;
  // The whole block is copied every time, not only the variables that changed.
  copyMemory(mapped.data, constants, constantSize);
  context->Unmap(constantBuffer);
}

void Shader::FlushConstants() {
  // Uploads only when some SetConstant has run since the last flush.
  if (!dirty) return;
  UploadConstants();
  dirty = false;
}

// ---- GeometryShader ----

void GeometryShader::Unbind() {
  // Clears the geometry stage so that a later draw does not keep the previous program's geometry
  // shader.
  if (GpuContext* context = Context()) context->SetShader(ShaderStage::Geometry, nullptr);
}

// ---- ComputeShader ----

bool ComputeShader::Compile(const char* source, int32_t length, const char* entry) {
  if (!Shader::Compile(source, length, entry)) return false;
  // reflection is set once Shader::Compile has succeeded, so reading it here only happens after
  // SetUpReflection.
  for (int axis = 0; axis < 3; ++axis) threadGroupSize[axis] = reflection->threadGroupSize[axis];
  return true;
}

void ComputeShader::SetOutput(const char* name, ComputeTarget* target) {
  GpuContext* context = Context();
  const ShaderResourceBinding* binding = FindBinding(name, ShaderInputType::UnorderedAccess);
  if (!context || !binding) return;
  context->SetComputeUnorderedAccessView(binding->bindPoint,
                                         target ? target->GetUnorderedAccessView() : nullptr);
  // Sizes are remembered for Dispatch; a null target sets them to 0, which dispatches 0 groups on
  // that axis.
  outputWidth = target ? target->GetWidth() : 0;
  outputHeight = target ? target->GetHeight() : 0;
  outputDepth = target ? target->GetDepth() : 0;
}

uint32_t ComputeShader::GroupCount(uint32_t outputSize, uint32_t groupSize) {
  if (groupSize == 0) return 0;
  // Rounds the quotient up: 1080 / 16 = 67.5 -> 68 and 1920 / 16 = 120; a group size of 0 gives 0.
  const float quotient = static_cast<float>(outputSize) / static_cast<float>(groupSize);
  return static_cast<uint32_t>(truncateWide(ceilingValue(quotient)));
}

void ComputeShader::Dispatch() {
  GpuContext* context = Context();
  if (!context) return;
  FlushConstants();
  // The flushed constants are bound before the shader. For a 1920x1080x1 output and a 16x16x1
  // group, Dispatch(120, 68, 1) follows.
  context->SetConstantBuffer(ShaderStage::Compute, 0, constantBuffer);
  context->SetShader(ShaderStage::Compute, stageObject);
  context->Dispatch(GroupCount(outputWidth, threadGroupSize[0]),
                    GroupCount(outputHeight, threadGroupSize[1]),
                    GroupCount(outputDepth, threadGroupSize[2]));
}

// ---- ShaderProgram ----

ShaderProgram::ShaderProgram(GpuContext* context)
    : context(context), pixelShader(context), vertexShader(context), geometryShader(context) {}

void ShaderProgram::SetName(const char* name) {
  pixelShader.SetName(name);
  vertexShader.SetName(name);
  geometryShader.SetName(name);
}

bool ShaderProgram::Compile(const char* source, int32_t length, uint32_t stages) {
  // The mask is stored before compiling, so Apply and the setters use it even after a failed
  // Compile.
  mask = stages;
  // Stages compile in pixel, vertex, geometry order, and the first failure stops the rest.
  if ((mask & PixelStage) && !pixelShader.Compile(source, length, "ps_main")) return false;
  if ((mask & VertexStage) && !vertexShader.Compile(source, length, "vs_main")) return false;
  if ((mask & GeometryStage) && !geometryShader.Compile(source, length, "gs_main")) return false;
  if (context) {
    // The geometry stage object is passed only when its bit is set.
    context->PrepareStages(vertexShader.GetStageObject(),
                           (mask & GeometryStage) ? geometryShader.GetStageObject() : nullptr,
                           pixelShader.GetStageObject());
  }
  return true;
}

void ShaderProgram::Apply() {
  if (mask & PixelStage) pixelShader.Apply();
  if (mask & VertexStage) vertexShader.Apply();
  // A program without a geometry stage unbinds it, so the previous program's geometry shader does
  // not stay in effect.
  if (mask & GeometryStage) {
    geometryShader.Apply();
  } else {
    geometryShader.Unbind();
  }
}

template <typename Call>
void ShaderProgram::ForEachStage(Call call) {
  // Each stage ignores names its own reflection lacks, so one setter can target a variable used by
  // only some of the stages.
  if (mask & PixelStage) call(pixelShader);
  if (mask & VertexStage) call(vertexShader);
  if (mask & GeometryStage) call(geometryShader);
}

void ShaderProgram::SetTexture(const char* name, Texture* texture) {
  ForEachStage([&](Shader& s) { s.SetTexture(name, texture); });
}
void ShaderProgram::SetSampler(const char* name, Sampler* sampler) {
  ForEachStage([&](Shader& s) { s.SetSampler(name, sampler); });
}
void ShaderProgram::SetFloat(const char* name, float value) {
  ForEachStage([&](Shader& s) { s.SetFloat(name, value); });
}
void ShaderProgram::SetFloat2(const char* name, const float* values) {
  ForEachStage([&](Shader& s) { s.SetFloat2(name, values); });
}
void ShaderProgram::SetFloat3(const char* name, const float* values) {
  ForEachStage([&](Shader& s) { s.SetFloat3(name, values); });
}
void ShaderProgram::SetFloat4(const char* name, const float* values) {
  ForEachStage([&](Shader& s) { s.SetFloat4(name, values); });
}
void ShaderProgram::SetMatrix(const char* name, const float* values) {
  ForEachStage([&](Shader& s) { s.SetMatrix(name, values); });
}

}  // namespace ruvo
