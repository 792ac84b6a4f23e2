/*
 * Builds GPU buffers and an input layout from whatever vertex data, stride, count, layout and
 * topology a subclass's virtual getters report. CreateBuffers runs once per geometry; Bind then
 * sets the layout, buffers and topology on the context, and Draw issues a draw of the vertex count
 * from vertex 0. Meshes supply their triangle array as 64-byte vertices, and the quad supplies a
 * static strip of 20-byte vertices.
 */
#include "gpu/geometry.h"

#include "gpu/shader.h"
#include "scene/mesh.h"

namespace ruvo {

namespace {

// 12 + 12 + 8 + 16 + 16 bytes, which adds up to the 64-byte mesh stride.
const InputElementDesc kMeshElements[] = {
    {"POSITION", 0, GpuFormat::R32G32B32Float, 0, 0},
    {"NORMAL", 0, GpuFormat::R32G32B32Float, 0, kAppendAlignedElement},
    {"TEXCOORD", 0, GpuFormat::R32G32Float, 0, kAppendAlignedElement},
    {"COLOR", 0, GpuFormat::R32G32B32A32Float, 0, kAppendAlignedElement},
    {"COLOR", 1, GpuFormat::R32G32B32A32Float, 0, kAppendAlignedElement},
};

// 12 + 8 bytes, which adds up to the 20-byte quad stride.
const InputElementDesc kQuadElements[] = {
    {"POSITION", 0, GpuFormat::R32G32B32Float, 0, 0},
    {"TEXCOORD", 0, GpuFormat::R32G32Float, 0, kAppendAlignedElement},
};

// x, y, z, u, v per vertex, in strip order.
const float kQuadVertices[4][5] = {
    {-1, -1, 0.5f, 0, 0},
    {-1, 1, 0.5f, 0, 1},
    {1, -1, 0.5f, 1, 0},
    {1, 1, 0.5f, 1, 1},
};

}  // namespace

Geometry::~Geometry() {
  releaseObject(indexBuffer);
  releaseObject(vertexBuffer);
  releaseObject(inputLayout);
}

bool Geometry::CreateBuffers() {
  // Refuses a second call once either object exists, so the buffers are created only once.
  if (!context || vertexBuffer || inputLayout) return false;
  const BufferDesc vertexDesc = {
      GetVertexCount() * GetVertexStride(), Usage::Default, BindFlag::VertexBuffer, 0, 0, 0};
  const SubresourceData vertices = {GetVertexData(), 0, 0};
  vertexBuffer = context->CreateBuffer(vertexDesc, &vertices, nullptr);
  if (!vertexBuffer) return false;
  if (GetFaceCount() != 0) {
    // Three indices per face, each 4 or 2 bytes wide; the format in Bind follows the same flag.
    const BufferDesc indexDesc = {GetFaceCount() * 3 * (HasWideIndices() ? 4u : 2u),
                                  Usage::Default,
                                  BindFlag::IndexBuffer,
                                  0,
                                  0,
                                  0};
    const SubresourceData indices = {GetIndexData(), 0, 0};
    indexBuffer = context->CreateBuffer(indexDesc, &indices, nullptr);
  }
  const InputElementDesc* elements = nullptr;
  const uint32_t count = GetInputElements(&elements);
  // The layout is checked against this shader's input signature; without a shader, null code is
  // passed.
  GpuShaderCode* code = vertexShader ? vertexShader->GetBytecode() : nullptr;
  inputLayout = context->CreateInputLayout(elements, count, code);
  return inputLayout != nullptr;
}

void Geometry::Bind() {
  if (!context) return;
  context->SetInputLayout(inputLayout);
  context->SetVertexBuffer(0, vertexBuffer, GetVertexStride(), 0);
  if (indexBuffer) {
    context->SetIndexBuffer(indexBuffer, HasWideIndices() ? GpuFormat::R32Uint : GpuFormat::R16Uint,
                            0);
  }
  context->SetPrimitiveTopology(GetTopology());
}

void Geometry::Draw() {
  if (context) context->Draw(GetVertexCount(), 0);
}

void MeshGeometry::SetMesh(Mesh* newMesh) {
  mesh = newMesh;
  if (mesh) vertexCount = 3u * mesh->GetTriangleCount();
}

uint32_t MeshGeometry::GetInputElements(const InputElementDesc** elements) const {
  *elements = kMeshElements;
  // The number of entries in kMeshElements.
  return 5;
}

const void* MeshGeometry::GetVertexData() const { return mesh ? mesh->GetTriangles() : nullptr; }

uint32_t QuadGeometry::GetInputElements(const InputElementDesc** elements) const {
  *elements = kQuadElements;
  return 2;
}

const void* QuadGeometry::GetVertexData() const { return kQuadVertices; }

}  // namespace ruvo
