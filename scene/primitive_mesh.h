// The shape generator: a box, sphere, torus or cylinder, coloured, rotated and placed.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"
#include "scene/mesh.h"

namespace ruvo {

enum PrimitiveShape : uint32_t { Box = 0, Sphere = 1, Torus = 2, Cylinder = 3 };

class PrimitiveMesh : public Mesh {
 public:
  void SetShape(const PrimitiveShape& shape) { shape_ = shape; }
  void SetPosition(const Vec3& position) { position_ = position; }
  void SetRotation(const Vec3& rotation) { rotation_ = rotation; }
  // Box extents; the other shapes read their radii and length from it (see Build).
  void SetSize(const Vec3& size) { size_ = size; }
  void SetRadius(float radius) { size_.x = radius; }
  // Torus: tube radius, ring radius. Cylinder: radius, length.
  void SetRadii(float a, float b) {
    size_.x = a;
    size_.y = b;
  }
  void SetTessellation(uint32_t sides, uint32_t rings) {
    sides_ = sides;
    rings_ = rings;
  }
  void SetDiffuse(const Vec4& diffuse) { diffuse_ = diffuse; }
  void SetEmissive(const Vec4& emissive) { emissive_ = emissive; }
  // Shapes outside the enumeration leave the mesh empty. Tori and cylinders are stood up so
  // that their Z axis becomes -Y, then everything is rotated and moved.
  void Build();

  PrimitiveShape shape() const { return shape_; }

 private:
  PrimitiveShape shape_ = Box;
  Vec3 position_ = {0, 0, 0};
  Vec3 rotation_ = {0, 0, 0};
  Vec3 size_ = {0, 0, 0};
  Vec4 diffuse_ = {0, 0, 0, 0};
  Vec4 emissive_ = {0, 0, 0, 0};
  uint32_t sphereSegments_ = 20;
  uint32_t sides_ = 20;
  uint32_t rings_ = 20;
};

}  // namespace ruvo
