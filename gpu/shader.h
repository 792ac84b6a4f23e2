// Shader stages compiled from HLSL source at start-up, and their parameters set by HLSL name.
//
// Each stage object reflects its own compiled code. Constants go into a zero-filled memory copy of
// constant buffer 0 (laid out by the HLSL packing rules) and reach the GPU in one upload at the
// next Apply or Dispatch; textures, samplers and compute outputs are bound at once at the register
// the reflection reports. A name a stage does not declare is ignored by that stage, so a program
// can hand every parameter to all of its stages.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/gpu_context.h"

namespace ruvo {

class GpuContext;
class Sampler;
class Texture;
class ComputeTarget;

class Shader {
 public:
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
  virtual ~Shader();

  // Length -1: the text is zero-terminated. A failure is written to stderr with the program's
  // name, the profile and the compiler's message, and leaves the stage empty.
  virtual bool Compile(const char* source, int32_t length, const char* entry);
  virtual void Apply() {}
  virtual void SetSampler(const char* name, Sampler* sampler);
  virtual void SetShaderResource(const char* name, GpuView* view);

  void SetConstant(const char* name, const void* data, uint32_t byteCount);
  void SetFloat(const char* name, float value);
  void SetFloat2(const char* name, const float* values);
  void SetFloat3(const char* name, const float* values);
  void SetFloat4(const char* name, const float* values);
  void SetMatrix(const char* name, const float* values);
  void SetTexture(const char* name, Texture* texture);
  void UploadConstants();
  void FlushConstants();

  // The name used in compile-failure messages (the program the stage belongs to).
  void SetName(const char* name) { programName = name ? name : ""; }

  bool IsReady() const { return stageObject != nullptr; }
  bool IsDirty() const { return dirty; }
  uint32_t GetConstantSize() const { return constantSize; }
  const uint8_t* GetConstants() const { return constants; }
  const ShaderReflection* GetReflection() const { return reflection; }
  GpuShaderCode* GetBytecode() const { return bytecode; }
  GpuStageShader* GetStageObject() const { return stageObject; }
  ShaderStage GetStage() const { return stage; }

 protected:
  Shader(GpuContext* context, ShaderStage stage, const char* profile);
  GpuContext* Context() const;
  // Flushes constants, sets the stage and its constant buffer 0.
  void BindStage();

 private:
  bool SetUpReflection(GpuContext* context);
  const ShaderResourceBinding* FindBinding(const char* name, ShaderInputType type) const;

  GpuContext* context;
  const ShaderReflection* reflection = nullptr;  // belongs to the bytecode
  GpuShaderCode* bytecode = nullptr;
  GpuBuffer* constantBuffer = nullptr;
  const ShaderConstantBufferInfo* constantBufferReflection = nullptr;
  uint8_t* constants = nullptr;
  uint32_t constantSize = 0;
  bool dirty = true;
  GpuStageShader* stageObject = nullptr;

  ShaderStage stage;
  const char* profile;
  std::string programName;

  friend class ComputeShader;
};

class VertexShader : public Shader {
 public:
  explicit VertexShader(GpuContext* context) : Shader(context, ShaderStage::Vertex, "vs_5_0") {}
  void Apply() override { BindStage(); }
};

class GeometryShader : public Shader {
 public:
  explicit GeometryShader(GpuContext* context)
      : Shader(context, ShaderStage::Geometry, "gs_4_0") {}
  void Apply() override { BindStage(); }
  // Clears the geometry stage, so that an earlier program's geometry shader never stays active.
  void Unbind();
};

class PixelShader : public Shader {
 public:
  explicit PixelShader(GpuContext* context) : Shader(context, ShaderStage::Pixel, "ps_5_0") {}
  void Apply() override { BindStage(); }
};

class ComputeShader : public Shader {
 public:
  explicit ComputeShader(GpuContext* context) : Shader(context, ShaderStage::Compute, "cs_5_0") {}

  bool Compile(const char* source, int32_t length, const char* entry) override;
  // Binds the target's unordered-access view and remembers its size for Dispatch; a null target
  // binds null and makes the next Dispatch run no groups.
  void SetOutput(const char* name, ComputeTarget* target);
  void Dispatch();

  // Groups along one axis: the size over the group size in single precision, rounded up by the
  // runtime's ceiling (which lets a quotient less than 0.005 above an integer round down).
  static uint32_t GroupCount(uint32_t outputSize, uint32_t groupSize);

  uint32_t GetOutputWidth() const { return outputWidth; }
  uint32_t GetOutputHeight() const { return outputHeight; }
  uint32_t GetOutputDepth() const { return outputDepth; }
  const uint32_t* GetThreadGroupSize() const { return threadGroupSize; }

 private:
  uint32_t outputWidth = 0, outputHeight = 0, outputDepth = 0;
  uint32_t threadGroupSize[3] = {0, 0, 0};
};

enum ShaderStages : uint32_t { PixelStage = 1, VertexStage = 2, GeometryStage = 4 };

// The pixel, vertex and geometry stages of one source text, driven together.
class ShaderProgram {
 public:
  explicit ShaderProgram(GpuContext* context);
  virtual ~ShaderProgram() = default;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Entries "ps_main", "vs_main", "gs_main"; stops at the first stage that fails.
  bool Compile(const char* source, int32_t length, uint32_t mask);
  void Apply();
  void SetName(const char* name);

  void SetTexture(const char* name, Texture* texture);
  void SetSampler(const char* name, Sampler* sampler);
  void SetFloat(const char* name, float value);
  void SetFloat2(const char* name, const float* values);
  void SetFloat3(const char* name, const float* values);
  void SetFloat4(const char* name, const float* values);
  void SetMatrix(const char* name, const float* values);

  VertexShader* GetVertexShader() { return &vertexShader; }
  PixelShader* GetPixelShader() { return &pixelShader; }
  GeometryShader* GetGeometryShader() { return &geometryShader; }
  uint32_t GetMask() const { return mask; }

 private:
  template <typename Call>
  void ForEachStage(Call call);

  GpuContext* context;
  uint32_t mask = 0;
  PixelShader pixelShader;
  VertexShader vertexShader;
  GeometryShader geometryShader;
};

}  // namespace ruvo
