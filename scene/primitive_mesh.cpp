/*
 * Builds one shape from the shape kit into the mesh, with flipped winding and the set colours,
 * stands tori and cylinders up, then rotates and moves the mesh.
 */
#include "scene/primitive_mesh.h"

#include "scene/indexed_mesh.h"
#include "scene/shape_kit.h"

namespace ruvo {

namespace {

// A quarter turn about X taking Z to -Y: (y, z) becomes (-z, y).
void standUp(MeshVertex& v) {
  v.Pos = {v.Pos.x, -v.Pos.z, v.Pos.y};
  v.Normal = {v.Normal.x, -v.Normal.z, v.Normal.y};
}

}  // namespace

void PrimitiveMesh::Build() {
  IndexedMesh shape;
  switch (shape_) {
    case Box:
      shape = createBox(size_.x, size_.y, size_.z);
      break;
    case Sphere:
      shape = createSphere(size_.x, sphereSegments_, sphereSegments_);
      break;
    case Torus:
      shape = createTorus(size_.x, size_.y, sides_, rings_);
      break;
    case Cylinder:
      shape = createCylinder(size_.x, size_.x, size_.y, rings_, sides_);
      break;
    // Any other value imports nothing and skips the rotation and move too.
    default:
      return;
  }
  // Only triangles added by this build are stood up; ones held before are left as they are.
  const uint32_t before = triangleCountWide();
  ImportIndexedMesh(shape, true, diffuse_, emissive_);
  if (shape_ == Torus || shape_ == Cylinder) {
    Triangle* triangles = mutableTriangles();
    for (uint32_t t = before; t < triangleCountWide(); ++t) {
      for (MeshVertex& v : triangles[t].v) standUp(v);
    }
  }
  Rotate(rotation_);
  Translate(position_);
}

}  // namespace ruvo
