/*
 * Tests the modifiers that read a source mesh and build their own triangles from it. TransformMesh
 * scales, rotates, then moves. GroupMesh joins up to 64 children in order and then places the
 * result. RepeatMesh emits copies first to count - 1, stepped chained or absolute, with jitter
 * taken from the shared generator after reseeding it to zero. PlanarUvMesh sets texture
 * coordinates by projecting along the strictly largest normal axis.
 */
#include "scene/mesh_modifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/random.h"
#include "scene/mesh_test_support.h"
#include "scene/primitive_mesh.h"

namespace ruvo {
namespace {

using test::Bounds;
using test::boundsOf;
using test::taggedTriangle;
using test::TestMesh;

constexpr float kHalfPi = 1.57079632679f;

// One triangle with all three corners at `p`: a marker whose path through a transform is easy
// to follow.
Triangle pointTriangle(const Vec3& p, const Vec3& normal = {0, 0, 1}) {
  Triangle t{};
  for (MeshVertex& v : t.v) {
    v.Pos = p;
    v.Normal = normal;
  }
  return t;
}

TEST(TransformMeshBuild, ScalesThenRotatesThenMoves) {
  TestMesh source;
  source.add(pointTriangle({1, 0, 0}, {1, 0, 0}));
  TransformMesh placed;
  placed.SetSource(&source);
  placed.SetScale({2, 1, 1});
  placed.SetRotation({0, 0, kHalfPi});
  placed.SetPosition({0, 0, 5});
  placed.Build();
  ASSERT_EQ(placed.GetTriangleCount(), 1);
  // The x scale of 2 takes (1,0,0) to (2,0,0), the quarter turn about Z takes it to (0,2,0), and
  // the move adds z = 5. The normal ends as the unit (0,1,0), not scaled by 2.
  EXPECT_VEC3_NEAR(placed.GetTriangles()[0].v[0].Pos, (Vec3{0, 2, 5}), 1e-6f);
  EXPECT_VEC3_NEAR(placed.GetTriangles()[0].v[0].Normal, (Vec3{0, 1, 0}), 1e-6f);
  // The source is read, not changed.
  EXPECT_VEC3_NEAR(source.GetTriangles()[0].v[0].Pos, (Vec3{1, 0, 0}), 0);
}

TEST(ModifierSources, NullSourceBuildsAnEmptyMesh) {
  TransformMesh t;
  RepeatMesh r;
  PlanarUvMesh p;
  t.Build();
  r.Build();
  p.Build();
  EXPECT_EQ(t.GetTriangleCount(), 0);
  EXPECT_EQ(r.GetTriangleCount(), 0);
  EXPECT_EQ(p.GetTriangleCount(), 0);
}

TEST(GroupMeshBuild, ConcatenatesChildrenInOrderThenPlaces) {
  TestMesh a, b;
  a.add(taggedTriangle(1));
  a.add(taggedTriangle(2));
  b.add(taggedTriangle(3));
  GroupMesh group;
  ASSERT_TRUE(group.Add(&a));
  ASSERT_TRUE(group.Add(&b));
  group.SetScale({0.5f, 0.5f, 0.5f});
  group.SetPosition({10, 0, 0});
  group.Build();
  ASSERT_EQ(group.GetTriangleCount(), 3);
  EXPECT_EQ(group.capacity(), 3u);
  // The tagged triangles sit at x = 1, 2 and 3. Halving them and then adding 10 gives 10.5, 11 and
  // 11.5 in child order, so the scale comes before the move.
  const float expected[] = {10.5f, 11, 11.5f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(group.GetTriangles()[i].v[0].Pos.x, expected[i]);
}

TEST(GroupMeshAdd, RejectsNullAndTheSixtyFifthChild) {
  TestMesh child;
  child.add(taggedTriangle(0));
  GroupMesh group;
  EXPECT_FALSE(group.Add(nullptr));
  // One child may be added repeatedly. Each addition counts toward the limit of 64 and adds its
  // triangle again.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(group.Add(&child));
  EXPECT_FALSE(group.Add(&child));
  EXPECT_EQ(group.childCount(), 64u);
  group.Build();
  EXPECT_EQ(group.GetTriangleCount(), 64);
}

// A unit box at (3, 0, 0): the copies' centres show where each step put them.
class RepeatOfBox : public testing::Test {
 protected:
  void SetUp() override {
    box.SetSize({1, 1, 1});
    box.SetPosition({3, 0, 0});
    box.Build();
    repeat.SetSource(&box);
    // Scale jitter is off, so every copy keeps the box's size and is placed by the steps alone.
    repeat.SetScaleJitter({0, 0, 0});
  }
  // Splits the output into runs of the box's triangle count, one run per copy, and takes the
  // centre of each run's bounds.
  std::vector<Vec3> copyCentres() const {
    std::vector<Vec3> centres;
    const uint32_t per = box.GetTriangleCount();
    for (uint32_t i = 0; i * per < repeat.triangleCountWide(); ++i) {
      centres.push_back(boundsOf(repeat.GetTriangles() + i * per, per).centre());
    }
    return centres;
  }
  PrimitiveMesh box;
  RepeatMesh repeat;
};

TEST_F(RepeatOfBox, ChainedStepsStackCopiesFromTheSourcePosition) {
  repeat.SetRange(0, 5);
  repeat.SetStep({0, 0.1f, 0});
  repeat.Build();
  const std::vector<Vec3> centres = copyCentres();
  ASSERT_EQ(centres.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_VEC3_NEAR(centres[i], (Vec3{3, 0.1f * i, 0}), 1e-5f);
}

TEST_F(RepeatOfBox, SkippedCopiesStillAdvanceTheTransform) {
  // Copies 0 and 1 are skipped, but their steps still count, so the first kept copy sits at y =
  // 0.2. The capacity covers only the three kept copies.
  repeat.SetRange(2, 5);
  repeat.SetStep({0, 0.1f, 0});
  repeat.Build();
  const std::vector<Vec3> centres = copyCentres();
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_EQ(repeat.capacity(), 3u * box.GetTriangleCount());
  for (int i = 0; i < 3; ++i) EXPECT_VEC3_NEAR(centres[i], (Vec3{3, 0.1f * (i + 2), 0}), 1e-5f);
}

TEST_F(RepeatOfBox, AbsoluteStepsTurnAndMoveEachCopyByItsIndex) {
  repeat.SetAbsolute(true);
  repeat.SetRange(0, 4);
  repeat.SetStep({0, 0, -1});
  repeat.SetStepRotation({0, kHalfPi, 0});
  repeat.Build();
  // (3, 0, 0) turned by i quarter turns about Y, then moved to z = -i.
  const Vec3 expected[] = {{3, 0, 0}, {0, 0, -4}, {-3, 0, -2}, {0, 0, 0}};
  // For copy 1, a quarter turn about Y takes (3,0,0) to (0,0,-3), and the move to z = -1 gives
  // (0,0,-4). For copy 3, three turns give (0,0,3), and z = -3 brings it to the origin.
  const std::vector<Vec3> centres = copyCentres();
  ASSERT_EQ(centres.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_VEC3_NEAR(centres[i], expected[i], 1e-5f);
}

TEST(RepeatMeshStepping, ChainedAndAbsoluteDifferWhenStepsTurn) {
  // A marker at the origin, stepped by (1, 0, 0) and a quarter turn about Z.
  struct Case {
    bool absolute;
    Vec3 expected[3];
  } cases[] = {
      // Chained: each step moves, then turns, in the frame of the copy before.
      {false, {{0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}},
      // Absolute: copy i is turned by i quarter turns, then moved by i steps.
      {true, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
  };
  TestMesh marker;
  marker.add(pointTriangle({0, 0, 0}));
  // Chained trace: (0,0,0) plus (1,0,0), turned a quarter about Z, is (0,1,0). Adding (1,0,0)
  // gives (1,1,0), which turns to (-1,1,0). In absolute mode, turning leaves a marker at the
  // origin in place, so only the i steps show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.absolute ? "absolute" : "chained");
    RepeatMesh repeat;
    repeat.SetSource(&marker);
    repeat.SetAbsolute(c.absolute);
    repeat.SetRange(0, 3);
    repeat.SetStep({1, 0, 0});
    repeat.SetStepRotation({0, 0, kHalfPi});
    repeat.SetScaleJitter({0, 0, 0});
    repeat.Build();
    ASSERT_EQ(repeat.GetTriangleCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_VEC3_NEAR(repeat.GetTriangles()[i].v[0].Pos, c.expected[i], 1e-6f);
    }
  }
}

TEST(RepeatMeshRange, RejectsFirstPastCount) {
  TestMesh marker;
  marker.add(pointTriangle({0, 0, 0}));
  RepeatMesh repeat;
  repeat.SetSource(&marker);
  // First 6 past count 5 is refused, and the defaults of first 0 and count 2 stay. First equal to
  // count is accepted and yields no copies.
  EXPECT_FALSE(repeat.SetRange(6, 5));
  EXPECT_EQ(repeat.first(), 0u);
  EXPECT_EQ(repeat.count(), 2u);
  EXPECT_TRUE(repeat.SetRange(5, 5));
  repeat.Build();
  EXPECT_EQ(repeat.GetTriangleCount(), 0);
}

struct Draws {
  float d[6];
};

// Replays a build's draws: reseed to 0, then six draws in [-1, 1] for each copy, in the order a
// copy takes them.
std::vector<Draws> drawsAfterSeedZero(int copies) {
  setRandomSeed(0);
  std::vector<Draws> all(copies);
  for (Draws& draws : all) {
    for (float& v : draws.d) v = randomRange(-1, 1);
  }
  return all;
}

TEST(RepeatMeshJitter, EachAxisTakesItsOwnDrawInReverseOrder) {
  TestMesh marker;
  marker.add(pointTriangle({1, 1, 1}));
  RepeatMesh repeat;
  repeat.SetSource(&marker);
  repeat.SetRange(1, 4);  // the skipped copy draws nothing
  repeat.SetOffsetJitter({0.1f, 0.2f, 0.3f});
  repeat.SetScaleJitter({0.5f, 0.25f, 0.125f});
  setRandomSeed(12345);  // the build re-seeds whatever came before
  repeat.Build();
  const uint32_t stateAfterBuild = randomState();
  const std::vector<Draws> draws = drawsAfterSeedZero(3);
  EXPECT_EQ(stateAfterBuild, randomState());
  ASSERT_EQ(repeat.GetTriangleCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const float* d = draws[i].d;
    // The scale for x, y and z uses d[5], d[4] and d[3], and the offset uses d[2], d[1] and d[0],
    // so the axes take their draws in reverse. The offset is added after scaling, e.g. x = 1 * (1
    // + 0.5 d[5]) + 0.1 d[2].
    const Vec3 expected = {(1 + d[5] * 0.5f) + d[2] * 0.1f, (1 + d[4] * 0.25f) + d[1] * 0.2f,
                           (1 + d[3] * 0.125f) + d[0] * 0.3f};
    EXPECT_VEC3_NEAR(repeat.GetTriangles()[i].v[0].Pos, expected, 1e-6f);
  }
}

TEST(RepeatMeshJitter, ZeroAmplitudesStillAdvanceTheGeneratorSixDrawsPerCopy) {
  TestMesh marker;
  marker.add(pointTriangle({0, 0, 0}));
  uint32_t states[2];
  const Vec3 amplitudes[2] = {{0, 0, 0}, {1, 1, 1}};
  for (int k = 0; k < 2; ++k) {
    RepeatMesh repeat;
    repeat.SetSource(&marker);
    repeat.SetRange(0, 7);
    repeat.SetOffsetJitter(amplitudes[k]);
    repeat.SetScaleJitter(amplitudes[k]);
    repeat.Build();
    states[k] = randomState();
  }
  // The state after the build is the same for zero and unit amplitudes. It equals seed 0 followed
  // by 42 draws, six for each of the seven copies.
  EXPECT_EQ(states[0], states[1]);
  drawsAfterSeedZero(7);
  EXPECT_EQ(states[0], randomState());
}

TEST(RepeatMeshJitter, DefaultScaleJitterScalesBetweenZeroAndTwo) {
  TestMesh marker;
  marker.add(pointTriangle({1, 1, 1}));
  RepeatMesh repeat;
  repeat.SetSource(&marker);
  repeat.SetRange(0, 50);
  repeat.Build();
  // By default the marker at 1 is scaled by 1 plus a draw in [-1, 1], so x stays within [0, 2].
  Bounds b = boundsOf(repeat);
  EXPECT_GE(b.min.x, 0.0f);
  EXPECT_LE(b.max.x, 2.0f);
  EXPECT_LT(b.min.x, 0.5f);  // fifty copies spread over most of the range
  EXPECT_GT(b.max.x, 1.5f);
}

struct UvCase {
  const char* name;
  Vec3 normal;
  Vec2 expected;  // for position (1, 2, 3) and scale (10, 100, 1000)
};

class PlanarUv : public testing::TestWithParam<UvCase> {};

TEST_P(PlanarUv, ProjectsAlongTheStrictlyLargestNormalAxis) {
  const UvCase& c = GetParam();
  TestMesh source;
  Triangle t = pointTriangle({1, 2, 3}, c.normal);
  t.v[0].ColorEmissive = {0.5f, 0.5f, 0.5f, 1};
  source.add(t);
  PlanarUvMesh uv;
  uv.SetSource(&source);
  uv.SetScale({10, 100, 1000});
  uv.Build();
  ASSERT_EQ(uv.GetTriangleCount(), 1);
  for (const MeshVertex& v : uv.GetTriangles()[0].v) {
    EXPECT_FLOAT_EQ(v.TexCoord.x, c.expected.x);
    EXPECT_FLOAT_EQ(v.TexCoord.y, c.expected.y);
    EXPECT_VEC3_NEAR(v.Pos, (Vec3{1, 2, 3}), 0);
  }
  EXPECT_EQ(uv.GetTriangles()[0].v[0].ColorEmissive.x, 0.5f);
}

// With position (1,2,3) and scale (10,100,1000), a z normal gives (x, y) = (10, 200), an x normal
// gives (y, z) = (200, 3000), and a y normal gives (x, z) = (10, 3000). Sign does not matter, and
// any tie for the largest axis falls back to the z projection.
INSTANTIATE_TEST_SUITE_P(Cases, PlanarUv,
                         testing::Values(UvCase{"z", {0, 0, 1}, {10, 200}},
                                         UvCase{"x", {1, 0, 0}, {200, 3000}},
                                         UvCase{"negative_x", {-0.9f, 0.1f, 0.3f}, {200, 3000}},
                                         UvCase{"y", {0, -1, 0}, {10, 3000}},
                                         UvCase{"x_y_tie", {0.7f, 0.7f, 0}, {10, 200}},
                                         UvCase{"y_z_tie", {0, 0.7f, -0.7f}, {10, 200}},
                                         UvCase{"x_z_tie", {0.5f, 0.1f, 0.5f}, {10, 200}}),
                         [](const testing::TestParamInfo<UvCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace ruvo
