// Geometry: a vertex buffer, an optional index buffer and an input layout made against a vertex
// shader's input signature. Two kinds: the triangle meshes of the scene and the unit quad of the
// full-screen passes and in-scene screens.
//
// Made once with CreateBuffers; the buffers never change afterwards. A geometry whose buffers
// failed binds nulls and draws nothing.
#pragma once

#include <cstdint>

#include "gpu/gpu_context.h"

namespace ruvo {

class GpuContext;
class Mesh;
class VertexShader;

class Geometry {
 public:
  Geometry(GpuContext* context, VertexShader* vertexShader)
      : context(context), vertexShader(vertexShader) {}
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;
  virtual ~Geometry();

  virtual uint32_t GetInputElements(const InputElementDesc** elements) const { return 0; }
  virtual const void* GetVertexData() const { return nullptr; }
  virtual uint32_t GetVertexStride() const { return 0; }
  virtual uint32_t GetVertexCount() const { return 0; }
  virtual const void* GetIndexData() const { return nullptr; }
  virtual uint32_t GetFaceCount() const { return 0; }
  virtual bool HasWideIndices() const { return true; }
  virtual PrimitiveTopology GetTopology() const { return PrimitiveTopology::Undefined; }

  bool CreateBuffers();
  void Bind();
  void Draw();

  GpuBuffer* GetVertexBuffer() const { return vertexBuffer; }
  GpuInputLayout* GetInputLayout() const { return inputLayout; }

 protected:
  GpuContext* context;
  VertexShader* vertexShader;
  GpuBuffer* vertexBuffer = nullptr;
  GpuBuffer* indexBuffer = nullptr;
  GpuInputLayout* inputLayout = nullptr;
};

// A mesh's own triangle array, used directly as a non-indexed triangle list of 64-byte vertices.
class MeshGeometry : public Geometry {
 public:
  MeshGeometry(GpuContext* context, VertexShader* vertexShader)
      : Geometry(context, vertexShader) {}

  // Three vertices per triangle of the mesh's 16-bit count; a null mesh changes only the pointer.
  void SetMesh(Mesh* mesh);

  uint32_t GetInputElements(const InputElementDesc** elements) const override;
  const void* GetVertexData() const override;
  uint32_t GetVertexStride() const override { return 64; }
  uint32_t GetVertexCount() const override { return vertexCount; }
  PrimitiveTopology GetTopology() const override { return PrimitiveTopology::TriangleList; }

 private:
  Mesh* mesh = nullptr;
  uint32_t vertexCount = 0;
};

// Two triangles of a strip covering the viewport at depth 0.5; v grows upward on the screen.
class QuadGeometry : public Geometry {
 public:
  QuadGeometry(GpuContext* context, VertexShader* vertexShader)
      : Geometry(context, vertexShader) {}

  uint32_t GetInputElements(const InputElementDesc** elements) const override;
  const void* GetVertexData() const override;
  uint32_t GetVertexStride() const override { return 20; }
  uint32_t GetVertexCount() const override { return 4; }
  PrimitiveTopology GetTopology() const override { return PrimitiveTopology::TriangleStrip; }
};

}  // namespace ruvo
