// CPU triangle meshes: flat triangle lists without shared vertices or indices.
//
// The vertex record is at once the CPU record, the GPU vertex format and the shader's vertex
// input, so its byte layout is fixed. Every scene object kind derives from Mesh and fills the
// triangle array once, in its Build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/vector_kit.h"

namespace ruvo {

struct IndexedMesh;

struct MeshVertex {
  Vec3 Pos;
  Vec3 Normal;    // unit length after import; transforms may change its length
  Vec2 TexCoord;  // assigned only by PlanarUvMesh, zero otherwise
  Vec4 ColorDiffuse;
  Vec4 ColorEmissive;  // alpha weighs the glow
};

static_assert(sizeof(MeshVertex) == 64);
static_assert(offsetof(MeshVertex, Pos) == 0);
static_assert(offsetof(MeshVertex, Normal) == 12);
static_assert(offsetof(MeshVertex, TexCoord) == 24);
static_assert(offsetof(MeshVertex, ColorDiffuse) == 32);
static_assert(offsetof(MeshVertex, ColorEmissive) == 48);

struct Triangle {
  MeshVertex v[3];  // in drawing order
};

static_assert(sizeof(Triangle) == 192);

class Mesh {
 public:
  Mesh() = default;
  virtual ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // Null when the mesh holds nothing.
  virtual const Triangle* GetTriangles() const;
  // The count as every consumer sees it: 16 bits, so a mesh of 65536 triangles reads as 0.
  virtual uint16_t GetTriangleCount() const;

  // The full 32-bit count and the allocated room, for diagnostics and tests.
  uint32_t triangleCountWide() const { return count_; }
  uint32_t capacity() const { return capacity_; }

  // Makes room for exactly `capacity` triangles, keeping the ones held (those that fit).
  void Reserve(uint32_t capacity);
  // Grows by capacity * 1.4 + 2 when full: 2, 4, 7, 11, 17, 25, ...
  void Append(const Triangle& triangle);

  void Translate(const Vec3& offset);
  // About X first, then Y, then Z (radians). Normals are rotated, not renormalised.
  void Rotate(const Vec3& angles);
  // Positions only: a non-uniform scale leaves the normals as they were.
  void Scale(const Vec3& factors);

  // Appends every face of an indexed shape mesh. With `flip` a face (a, b, c) becomes the
  // triangle a, c, b, which turns the shape kit's winding into the one the renderer culls by.
  void ImportIndexedMesh(const IndexedMesh& source, bool flip, const Vec4& diffuse,
                         const Vec4& emissive);

 protected:
  Triangle* mutableTriangles() { return triangles_; }

 private:
  Triangle* triangles_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace ruvo
