/*
 * Mesh owns a heap block of triangles that grows on demand. Append calls Reserve with a larger
 * capacity when the block is full, Reserve moves the held triangles into a new block, and the
 * transform methods rewrite every held vertex in place. ImportIndexedMesh expands shared vertices
 * into self-contained triangles, can reverse their winding, and gives each vertex the passed
 * colours.
 */
#include "scene/mesh.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/heap.h"
#include "runtime/math.h"
#include "scene/indexed_mesh.h"

namespace ruvo {

namespace {

uint32_t grownCapacity(uint32_t capacity) {
  // Grows by a factor of 1.4 plus 2, truncated: an empty mesh gets 2, then 4, 7 and 11. The result
  // is capped at the largest 32-bit value.
  const int64_t grown = truncateWide(static_cast<double>(capacity) * 1.4 + 2.0);
  return grown > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(grown);
}

Matrix4 rotationXThenYThenZ(const Vec3& angles) {
  Matrix4 m = identityMatrix();
  // Each step multiplies on the left, so the rotation added last acts first on a row vector: X,
  // then Y, then Z.
  m = multiply(rotationYawPitchRoll(0.0f, 0.0f, angles.z), m);
  m = multiply(rotationYawPitchRoll(angles.y, 0.0f, 0.0f), m);
  m = multiply(rotationYawPitchRoll(0.0f, angles.x, 0.0f), m);
  return m;
}

}  // namespace

Mesh::~Mesh() { freeBlock(triangles_); }

const Triangle* Mesh::GetTriangles() const { return triangles_; }

uint16_t Mesh::GetTriangleCount() const { return static_cast<uint16_t>(count_); }

void Mesh::Reserve(uint32_t capacity) {
  // The new size is exactly `capacity`, not a minimum, and it may be smaller than the current one.
  auto* block = static_cast<Triangle*>(allocArray(capacity, sizeof(Triangle)));
  if (block == nullptr) {
    // The show's meshes are a few megabytes; running out here leaves nothing sensible to draw.
    std::fprintf(stderr, "ruvo: out of memory reserving %u triangles\n", capacity);
    std::abort();
  }
  if (triangles_ != nullptr) {
    // A smaller reservation keeps only the triangles that fit instead of writing past the block.
    if (count_ > capacity) count_ = capacity;
    copyMemory(block, triangles_, count_ * static_cast<uint32_t>(sizeof(Triangle)));
    freeBlock(triangles_);
  }
  triangles_ = block;
  capacity_ = capacity;
}

void Mesh::Append(const Triangle& triangle) {
  // A full block grows before the write, so count_ stays within capacity_ after every append.
  if (count_ >= capacity_) Reserve(grownCapacity(capacity_));
  triangles_[count_] = triangle;
  ++count_;
}

void Mesh::Translate(const Vec3& offset) {
  for (uint32_t t = 0; t < count_; ++t) {
    for (MeshVertex& v : triangles_[t].v) v.Pos = add(v.Pos, offset);
  }
}

void Mesh::Rotate(const Vec3& angles) {
  const Matrix4 m = rotationXThenYThenZ(angles);
  for (uint32_t t = 0; t < count_; ++t) {
    for (MeshVertex& v : triangles_[t].v) {
      // One matrix serves positions and normals. A pure rotation keeps normals unit length, and
      // its w stays 1, so transformCoord's divide changes nothing.
      v.Pos = transformCoord(v.Pos, m);
      v.Normal = transformNormal(v.Normal, m);
    }
  }
}

void Mesh::Scale(const Vec3& factors) {
  for (uint32_t t = 0; t < count_; ++t) {
    for (MeshVertex& v : triangles_[t].v) {
      // Scales each axis about the origin; the normals are not touched.
      v.Pos = {v.Pos.x * factors.x, v.Pos.y * factors.y, v.Pos.z * factors.z};
    }
  }
}

void Mesh::ImportIndexedMesh(const IndexedMesh& source, bool flip, const Vec4& diffuse,
                             const Vec4& emissive) {
  const uint32_t faces = source.faceCount();
  // Room for what is held plus every face: an import never drops triangles already there.
  Reserve(count_ + faces);
  const size_t vertexCount = source.vertices.size();
  for (uint32_t f = 0; f < faces; ++f) {
    const uint16_t* index = &source.indices[3 * f];
    // flip swaps the last two indices, which reverses the winding. Example: (0, 1, 2) becomes (0,
    // 2, 1).
    const uint16_t order[3] = {index[0], flip ? index[2] : index[1], flip ? index[1] : index[2]};
    // An out-of-range index would read past the vertex vector. Such a face is reported and
    // skipped, which leaves some reserved room unused.
    if (order[0] >= vertexCount || order[1] >= vertexCount || order[2] >= vertexCount) {
      std::fprintf(stderr, "ruvo: skipping a face with an index past the vertex list\n");
      continue;
    }
    // Zero-initialised, so any MeshVertex fields not set below start at zero.
    Triangle triangle{};
    for (int k = 0; k < 3; ++k) {
      const ShapeVertex& from = source.vertices[order[k]];
      triangle.v[k].Pos = from.position;
      triangle.v[k].Normal = from.normal;
      triangle.v[k].ColorDiffuse = diffuse;
      triangle.v[k].ColorEmissive = emissive;
    }
    Append(triangle);
  }
}

}  // namespace ruvo
