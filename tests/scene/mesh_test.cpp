/*
 * Checks the base mesh's triangle store and its in-place transforms through the test mesh. It
 * covers append growth, Reserve growing or cutting, a triangle count seen in sixteen bits,
 * rotation that moves positions and normals alike, scale and translate that leave normals alone,
 * and importing an indexed mesh. The import can flip the winding, gives every vertex the same
 * colours, and skips faces with an out-of-range index.
 */
#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/indexed_mesh.h"
#include "scene/mesh_test_support.h"

namespace ruvo {
namespace {

using test::taggedTriangle;
using test::TestMesh;

TEST(MeshGrowth, AppendGrowsByFourTenthsPlusTwo) {
  TestMesh mesh;
  EXPECT_EQ(mesh.capacity(), 0u);
  EXPECT_EQ(mesh.GetTriangles(), nullptr);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 26; ++i) {
    mesh.add(taggedTriangle(static_cast<float>(i)));
    if (seen.empty() || seen.back() != mesh.capacity()) seen.push_back(mesh.capacity());
  }
  // A full store grows by four tenths of its capacity plus two, rounded down. So 0 goes to 2, 2 to
  // 4 (0.8 + 2), 4 to 7 (1.6 + 2), 7 to 11, 11 to 17, 17 to 25, and 25 to 37 (10 + 2).
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 7, 11, 17, 25, 37}));
  for (int i = 0; i < 26; ++i) EXPECT_EQ(mesh.GetTriangles()[i].v[0].Pos.x, i);
}

TEST(MeshReserve, KeepsHeldTrianglesInOrder) {
  TestMesh mesh;
  for (int i = 0; i < 5; ++i) mesh.add(taggedTriangle(static_cast<float>(i)));
  mesh.Reserve(100);
  EXPECT_EQ(mesh.capacity(), 100u);
  ASSERT_EQ(mesh.GetTriangleCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mesh.GetTriangles()[i].v[0].Pos.x, i);
}

TEST(MeshReserve, SmallerThanCountKeepsOnlyWhatFits) {
  TestMesh mesh;
  for (int i = 0; i < 7; ++i) mesh.add(taggedTriangle(static_cast<float>(i)));
  // Shrinking below the held count drops the triangles past the new capacity and keeps the first
  // three in order.
  mesh.Reserve(3);
  EXPECT_EQ(mesh.capacity(), 3u);
  ASSERT_EQ(mesh.GetTriangleCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.GetTriangles()[i].v[0].Pos.x, i);
  mesh.add(taggedTriangle(9));  // growth after a shrink must still work
  EXPECT_EQ(mesh.GetTriangles()[3].v[0].Pos.x, 9);
}

TEST(MeshCount, IsSeenAsSixteenBits) {
  TestMesh mesh;
  mesh.Reserve(65537);
  for (int i = 0; i < 65536; ++i) mesh.add(taggedTriangle(0));
  // In sixteen bits, 65536 reads as 0 and 65537 as 1, while triangleCountWide keeps the full
  // count.
  EXPECT_EQ(mesh.triangleCountWide(), 65536u);
  EXPECT_EQ(mesh.GetTriangleCount(), 0);
  mesh.add(taggedTriangle(0));
  EXPECT_EQ(mesh.GetTriangleCount(), 1);
}

struct RotationCase {
  const char* name;
  Vec3 angles;
  Vec3 in;
  Vec3 expected;
};

class MeshRotation : public testing::TestWithParam<RotationCase> {};

TEST_P(MeshRotation, MovesPositionAndNormalAlike) {
  const RotationCase& c = GetParam();
  TestMesh mesh;
  Triangle t{};
  for (MeshVertex& v : t.v) {
    v.Pos = c.in;
    v.Normal = c.in;
  }
  mesh.add(t);
  mesh.Rotate(c.angles);
  for (const MeshVertex& v : mesh.GetTriangles()[0].v) {
    EXPECT_VEC3_NEAR(v.Pos, c.expected, 1e-6f);
    EXPECT_VEC3_NEAR(v.Normal, c.expected, 1e-6f);
  }
}

constexpr float kHalfPi = 1.57079632679f;

// Together the combined cases fix Rotate's order as X, then Y, then Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshRotation,
    testing::Values(RotationCase{"x_quarter", {kHalfPi, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                    RotationCase{"y_quarter", {0, kHalfPi, 0}, {0, 0, 1}, {1, 0, 0}},
                    RotationCase{"z_quarter", {0, 0, kHalfPi}, {1, 0, 0}, {0, 1, 0}},
                    // X first: (0,1,0) -> (0,0,1) about X, then about Z it stays put.
                    RotationCase{"x_then_z", {kHalfPi, 0, kHalfPi}, {0, 1, 0}, {0, 0, 1}},
                    // X first: (0,0,1) -> (0,-1,0), then Z takes -Y to +X.
                    RotationCase{"x_then_z_moves", {kHalfPi, 0, kHalfPi}, {0, 0, 1}, {1, 0, 0}},
                    // X first, then Y: (0,1,0) -> (0,0,1) -> (1,0,0).
                    RotationCase{"x_then_y", {kHalfPi, kHalfPi, 0}, {0, 1, 0}, {1, 0, 0}},
                    // Y before Z: (0,0,1) -> (1,0,0) about Y, then Z takes +X to +Y.
                    RotationCase{"y_then_z", {0, kHalfPi, kHalfPi}, {0, 0, 1}, {0, 1, 0}}),
    [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

TEST(MeshTransforms, ScaleMovesPositionsOnlyAndTranslateAddsOffset) {
  TestMesh mesh;
  Triangle t{};
  for (MeshVertex& v : t.v) {
    v.Pos = {1, 2, 3};
    v.Normal = {0.6f, 0.8f, 0};
  }
  mesh.add(t);
  mesh.Scale({2, 1, 0.5f});
  mesh.Translate({-1, 10, 0.25f});
  for (const MeshVertex& v : mesh.GetTriangles()[0].v) {
    // x = 1 * 2 - 1 = 1, y = 2 + 10 = 12, and z = 3 * 0.5 + 0.25 = 1.75. The normal is left
    // exactly as given.
    EXPECT_VEC3_NEAR(v.Pos, (Vec3{1, 12, 1.75f}), 0);
    EXPECT_VEC3_NEAR(v.Normal, (Vec3{0.6f, 0.8f, 0}), 0);
  }
}

// Four vertices at x = 0 to 3, with each x equal to the index, and two faces (0,1,2) and (1,3,2).
// Reading x shows the corner order.
IndexedMesh twoFaceMesh() {
  IndexedMesh m;
  for (int i = 0; i < 4; ++i) {
    m.vertices.push_back({{static_cast<float>(i), 0, 0}, {0, 0, 1}});
  }
  m.indices = {0, 1, 2, 1, 3, 2};
  return m;
}

TEST(MeshImport, FlipSwapsTheLastTwoCornersAndColoursEveryVertex) {
  struct Case {
    bool flip;
    float expected[2][3];
  } cases[] = {{false, {{0, 1, 2}, {1, 3, 2}}}, {true, {{0, 2, 1}, {1, 2, 3}}}};
  const Vec4 diffuse = {0.1f, 0.2f, 0.3f, 1};
  const Vec4 emissive = {0.9f, 0.8f, 0.7f, 0.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flip ? "flip" : "no flip");
    TestMesh mesh;
    mesh.ImportIndexedMesh(twoFaceMesh(), c.flip, diffuse, emissive);
    ASSERT_EQ(mesh.GetTriangleCount(), 2);
    for (int f = 0; f < 2; ++f) {
      for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = mesh.GetTriangles()[f].v[k];
        EXPECT_EQ(v.Pos.x, c.expected[f][k]);
        EXPECT_VEC4_EQ(v.ColorDiffuse, diffuse);
        EXPECT_VEC4_EQ(v.ColorEmissive, emissive);
        EXPECT_EQ(v.TexCoord.x, 0);
        EXPECT_EQ(v.TexCoord.y, 0);
      }
    }
  }
}

TEST(MeshImport, ReservesExactlyAndSkipsFacesPointingPastTheVertices) {
  IndexedMesh m = twoFaceMesh();
  m.indices.insert(m.indices.end(), {0, 1, 4});  // index 4 does not exist
  TestMesh mesh;
  mesh.ImportIndexedMesh(m, true, {}, {});
  EXPECT_EQ(mesh.GetTriangleCount(), 2);
  // The capacity of 3 matches nine indices taken as three faces. Only two faces are kept, because
  // the third uses index 4 and there are only four vertices.
  EXPECT_EQ(mesh.capacity(), 3u);
}

TEST(MeshImport, KeepsTrianglesAlreadyHeld) {
  TestMesh mesh;
  for (int i = 0; i < 3; ++i) mesh.add(taggedTriangle(-1));
  mesh.ImportIndexedMesh(twoFaceMesh(), true, {}, {});
  ASSERT_EQ(mesh.GetTriangleCount(), 5);
  // Imported faces follow the three held triangles. Slot 2 is still a held one, and slot 4 is the
  // second face, whose flipped first corner is vertex 1.
  EXPECT_EQ(mesh.GetTriangles()[2].v[0].Pos.x, -1);
  EXPECT_EQ(mesh.GetTriangles()[4].v[0].Pos.x, 1);
}

}  // namespace
}  // namespace ruvo
