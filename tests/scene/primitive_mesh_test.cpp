/*
 * Tests PrimitiveMesh::Build. Unknown shape values give an empty mesh. For each shape, the
 * triangle count, the bounding box size and centre, the winding against the normals and the vertex
 * colours are checked. Further tests cover cylinder cap orientation, rotation being applied before
 * the move, and the number of torus segments.
 */
#include "scene/primitive_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scene/mesh_test_support.h"

namespace ruvo {
namespace {

using test::boundsOf;
using test::windingNormal;

TEST(PrimitiveMeshBuild, UnknownShapeStaysEmpty) {
  // Each of these values, cast to PrimitiveShape, must leave the mesh with no triangles.
  for (uint32_t shape : {4u, 5u, 0xFFFFFFFFu}) {
    PrimitiveMesh mesh;
    mesh.SetShape(static_cast<PrimitiveShape>(shape));
    mesh.SetSize({1, 1, 1});
    mesh.Build();
    EXPECT_EQ(mesh.GetTriangleCount(), 0) << shape;
  }
}

struct PrimitiveCase {
  const char* name;
  PrimitiveShape shape;
  Vec3 size;
  uint32_t sides, rings;
  Vec3 position;
  uint32_t triangles;
  Vec3 extent;  // before rotation
};

// Box ignores its tessellation of 20 and always gives 12 triangles. The torus gives 4 * 8 * 2 =
// 64, and its extent is 2 * (1 + 0.01) across the ring and 2 * 0.01 along Y. The sphere of radius
// 0.05 spans 0.1 on each axis.
const PrimitiveCase kPrimitives[] = {
    {"box", Box, {1, 2, 3}, 20, 20, {5, -1, 2}, 12, {1, 2, 3}},
    // 12 slices and 4 stacks, radius 0.1, stood up along Y from -1 to 1.
    {"cylinder", Cylinder, {0.1f, 2, 0}, 4, 12, {0, 0, 0}, 12 * 4 * 2 + 24, {0.2f, 2, 0.2f}},
    // Stood up: the ring lies in the XZ plane, its tube 0.02 thick along Y.
    {"torus", Torus, {0.01f, 1, 0}, 4, 8, {0, 3, 0}, 64, {2.02f, 0.02f, 2.02f}},
    {"sphere", Sphere, {0.05f, 0, 0}, 4, 4, {1, 1, 1}, 760, {0.1f, 0.1f, 0.1f}},
};

class PrimitiveShapes : public testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveShapes, AreCentredOnTheirPositionWithTheirExtents) {
  const PrimitiveCase& c = GetParam();
  PrimitiveMesh mesh;
  mesh.SetShape(c.shape);
  mesh.SetSize(c.size);
  mesh.SetTessellation(c.sides, c.rings);
  mesh.SetPosition(c.position);
  mesh.SetDiffuse({0.25f, 0.5f, 0.75f, 1});
  mesh.SetEmissive({1, 0, 0, 1});
  mesh.Build();
  // ASSERT so the bounds and per-triangle checks never run on a mesh of the wrong size.
  ASSERT_EQ(mesh.GetTriangleCount(), c.triangles);
  const test::Bounds b = boundsOf(mesh);
  EXPECT_VEC3_NEAR(b.size(), c.extent, 1e-5f);
  EXPECT_VEC3_NEAR(b.centre(), c.position, 1e-5f);
  for (uint32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const Triangle& tri = mesh.GetTriangles()[t];
    // Imported flipped: the drawn winding runs against the outward normals.
    for (const MeshVertex& v : tri.v) {
      // A negative dot product means the (b - a) x (c - a) normal points against the stored normal
      // at every corner.
      EXPECT_LT(dot(windingNormal(tri), v.Normal), 0) << t;
      EXPECT_VEC4_EQ(v.ColorDiffuse, (Vec4{0.25f, 0.5f, 0.75f, 1}));
      EXPECT_VEC4_EQ(v.ColorEmissive, (Vec4{1, 0, 0, 1}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrimitiveShapes, testing::ValuesIn(kPrimitives),
                         [](const testing::TestParamInfo<PrimitiveCase>& info) {
                           return info.param.name;
                         });

TEST(PrimitiveMeshBuild, CylinderStandsUpWithItsCapsFacingAlongY) {
  PrimitiveMesh mesh;
  mesh.SetShape(Cylinder);
  // The same radii as the parameterised cylinder case: 0.1 thick, 2 long.
  mesh.SetRadii(0.1f, 2);
  mesh.SetTessellation(4, 12);
  mesh.Build();
  std::set<float> capHeights;
  for (uint32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const MeshVertex& v = mesh.GetTriangles()[t].v[0];
    // The first vertex of a cap triangle has a normal of nearly plus or minus Y. The product of
    // height and normal is 1 for a cap facing outward at either end, and -1 for one facing inward,
    // which would add a second value to the set.
    if (std::fabs(v.Normal.y) > 0.99f) capHeights.insert(v.Pos.y * v.Normal.y);
  }
  // Both caps face away from the centre: +Y at y = 1, -Y at y = -1.
  EXPECT_EQ(capHeights, (std::set<float>{1.0f}));
}

TEST(PrimitiveMeshBuild, RotatesBeforeMoving) {
  PrimitiveMesh mesh;
  mesh.SetSize({1, 2, 3});
  // With the default shape, a quarter turn about Z swaps the X and Y extents, so {1, 2, 3} becomes
  // {2, 1, 3}. Moving first would swing the position {10, 0, 0} round to {0, 10, 0}, so a centre
  // still at x = 10 shows the rotation happens first.
  mesh.SetRotation({0, 0, 1.57079632679f});
  mesh.SetPosition({10, 0, 0});
  mesh.Build();
  const test::Bounds b = boundsOf(mesh);
  EXPECT_VEC3_NEAR(b.size(), (Vec3{2, 1, 3}), 1e-5f);
  EXPECT_VEC3_NEAR(b.centre(), (Vec3{10, 0, 0}), 1e-5f);
}

TEST(PrimitiveMeshBuild, TorusThreeRingsHasThreeSegmentsAroundItsAxis) {
  PrimitiveMesh mesh;
  mesh.SetShape(Torus);
  mesh.SetRadii(0.1f, 1);
  mesh.SetTessellation(4, 3);
  mesh.Build();
  ASSERT_EQ(mesh.GetTriangleCount(), 24);
  // Stood up, the axis is Y; tube centres sit at three angles around it.
  std::set<int> angles;
  for (uint32_t t = 0; t < 24; ++t) {
    for (const MeshVertex& v : mesh.GetTriangles()[t].v) {
      // Angle of each vertex around Y in whole degrees. All vertices of one tube cross-section
      // share an angle, so three rings give exactly three values.
      angles.insert(static_cast<int>(std::lround(std::atan2(v.Pos.z, v.Pos.x) * 180 / M_PI)));
    }
  }
  EXPECT_EQ(angles.size(), 3u);
}

}  // namespace
}  // namespace ruvo
