/*
 * Checks that the shape kit's generators build closed solids whose faces wind outward and whose
 * bounds are centred on the origin. A table of cases drives one parameterised test per shape, and
 * each case gives its expected face count, volume and extent. Further tests pin the torus vertex
 * layout, the direction and taper of the cylinder, and the inputs for which a generator returns an
 * empty mesh. Edges are compared by corner position, so meshes with duplicated vertices are still
 * judged as one surface.
 */
#include "scene/shape_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "scene/mesh_test_support.h"

namespace ruvo {
namespace {

// One generator call with what its mesh must measure; a volume of -1 skips the volume comparison.
struct ShapeCase {
  const char* name;
  IndexedMesh (*make)();
  uint32_t faces;
  double volume;  // of the polyhedron as tessellated
  Vec3 extent;
};

// Area of a regular n-gon inscribed in a circle of this radius, as n triangles of 0.5 r²
// sin(2π/n); for r = 1, n = 4 that is 2, a square of side √2.
double polygonArea(double radius, uint32_t n) {
  return 0.5 * n * radius * radius * std::sin(2 * M_PI / n);
}

// Cylinder face counts are sides × segments × 2 for the walls plus 2 × sides for the two caps,
// e.g. 12 × 4 × 2 + 24 = 120. Names become test names, so they use underscores only.
const ShapeCase kShapes[] = {
    {"box", [] { return createBox(1, 2, 3); }, 12, 6.0, {1, 2, 3}},
    {"flat_box",
     [] { return createBox(0.4f, 0.01f, 0.01f); },
     12,
     0.4 * 0.01 * 0.01,
     {0.4f, 0.01f, 0.01f}},
    {"cylinder",
     [] { return createCylinder(0.5f, 0.5f, 2, 12, 4); },
     12 * 4 * 2 + 24,
     polygonArea(0.5, 12) * 2,
     {1, 1, 2}},
    {"square_cylinder",
     [] { return createCylinder(1, 1, 1, 4, 20); },
     4 * 20 * 2 + 8,
     polygonArea(1, 4),
     {2, 2, 1}},
    // Tube of 4 sides around a ring of 4: a square tube of side r*sqrt2 on a square path.
    {"square_torus", [] { return createTorus(0.1f, 1, 4, 4); }, 32, -1, {2.2f, 2.2f, 0.2f}},
    {"sphere", [] { return createSphere(1, 20, 20); }, 2 * 20 * 19, -1, {2, 2, 2}},
};

class ShapeKit : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeKit, IsClosedOutwardWoundAndCentred) {
  const ShapeCase& c = GetParam();
  const IndexedMesh mesh = c.make();
  ASSERT_EQ(mesh.faceCount(), c.faces);

  // Edges are keyed by corner position: flat-shaded faces have corners of their own.
  std::map<std::tuple<float, float, float>, int> corners;
  // Gives each distinct position a dense id; emplace returns the existing id when the position is
  // already known, so separate vertices at one spot share an id.
  auto cornerId = [&](uint16_t index) {
    const Vec3 p = mesh.vertices[index].position;
    return corners.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(corners.size()))
        .first->second;
  };
  std::map<std::pair<int, int>, int> edges;
  double volume = 0;
  test::Bounds bounds;
  for (const ShapeVertex& v : mesh.vertices) {
    EXPECT_NEAR(length(v.normal), 1.0f, 1e-5f);
    bounds.include(v.position);
  }
  for (uint32_t f = 0; f < mesh.faceCount(); ++f) {
    const uint16_t* i = &mesh.indices[3 * f];
    ASSERT_LT(std::max({i[0], i[1], i[2]}), mesh.vertices.size());
    const Vec3 a = mesh.vertices[i[0]].position;
    const Vec3 b = mesh.vertices[i[1]].position;
    const Vec3 cc = mesh.vertices[i[2]].position;
    const Vec3 winding = cross(subtract(b, a), subtract(cc, a));
    // Every corner's normal agrees with the face's outward winding.
    for (int k = 0; k < 3; ++k) EXPECT_GT(dot(winding, mesh.vertices[i[k]].normal), 0) << f;
    // Signed tetrahedron volume against the origin; summed over a closed mesh it gives the
    // enclosed volume, positive only when faces wind outward.
    volume += dot(a, cross(b, cc)) / 6.0;
    for (int k = 0; k < 3; ++k) ++edges[{cornerId(i[k]), cornerId(i[(k + 1) % 3])}];
  }
  // Closed and consistently wound: every directed edge once, its reverse once.
  for (const auto& [edge, uses] : edges) {
    EXPECT_EQ(uses, 1);
    // The reverse of each directed edge must also appear exactly once, so every edge joins two
    // faces wound the same way.
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
  EXPECT_GT(volume, 0);
  if (c.volume > 0) {
    EXPECT_NEAR(volume, c.volume, c.volume * 1e-4);
  }
  EXPECT_VEC3_NEAR(bounds.size(), c.extent, 1e-5f);
  EXPECT_VEC3_NEAR(bounds.centre(), (Vec3{0, 0, 0}), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeKit, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                           return info.param.name;
                         });

TEST(ShapeKitTorus, HasASquareCrossSectionAroundZ) {
  // Four sides by three rings give 12 shared vertices and 4 × 3 × 2 = 24 faces, with vertex
  // ring*4+side.
  const IndexedMesh torus = createTorus(0.1f, 1, 4, 3);
  ASSERT_EQ(torus.vertices.size(), 12u);
  ASSERT_EQ(torus.faceCount(), 24u);
  // Each ring's four corners: out, up, in, down around the tube centre at distance 1.
  const float radial[4] = {1.1f, 1.0f, 0.9f, 1.0f};
  const float axial[4] = {0, 0.1f, 0, -0.1f};
  for (uint32_t ring = 0; ring < 3; ++ring) {
    for (uint32_t side = 0; side < 4; ++side) {
      const Vec3 p = torus.vertices[ring * 4 + side].position;
      EXPECT_NEAR(std::hypot(p.x, p.y), radial[side], 1e-6f);
      EXPECT_NEAR(p.z, axial[side], 1e-6f);
      // remainder maps the ring angle into atan2's range: ring 2 at 4π/3 becomes -2π/3.
      EXPECT_NEAR(std::atan2(p.y, p.x), std::remainder(2 * M_PI * ring / 3, 2 * M_PI), 1e-5);
    }
  }
}

TEST(ShapeKitCylinder, RunsAlongZWithRadius1AtTheNegativeEnd) {
  // Radius 1 at z = -1 tapering to 0.5 at z = +1 over height 2, so any vertex wider than 0.75 must
  // be on the bottom rim.
  const IndexedMesh cone = createCylinder(1, 0.5f, 2, 16, 1);
  for (const ShapeVertex& v : cone.vertices) {
    const float r = std::hypot(v.position.x, v.position.y);
    EXPECT_LE(r, (v.position.z < 0 ? 1.0f : 0.5f) + 1e-6f);
    if (r > 0.75f) {
      EXPECT_NEAR(v.position.z, -1, 1e-6f);
    }
  }
}

TEST(ShapeKit, RefusesWhatItCannotMake) {
  EXPECT_EQ(createTorus(0.1f, 1, 2, 8).faceCount(), 0u);
  EXPECT_EQ(createCylinder(1, 1, 1, 2, 1).faceCount(), 0u);
  EXPECT_EQ(createCylinder(1, 1, 1, 8, 0).faceCount(), 0u);
  EXPECT_EQ(createSphere(1, 20, 1).faceCount(), 0u);
  // 300 × 300 vertices cannot all be addressed by the 16-bit indices the mesh uses.
  EXPECT_EQ(createTorus(0.1f, 1, 300, 300).faceCount(), 0u);  // 90000 vertices
}

}  // namespace
}  // namespace ruvo
