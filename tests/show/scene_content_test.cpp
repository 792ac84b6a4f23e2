/*
 * Builds the static scene and the moving object and checks their structure: how many objects of
 * each mesh class they hold, which objects feed several modifiers, which primitives glow, and
 * which colours and positions their triangles carry. The static scene is built once per suite and
 * shared read-only by its tests. The moving object is rebuilt for every test. Rebuilding either
 * one into a fresh SceneObjects must give byte-identical triangles.
 */
#include "show/scene_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <typeindex>

#include "runtime/random.h"
#include "scene/mesh_modifiers.h"
#include "scene/primitive_mesh.h"
#include "scene/text_mesh.h"

namespace ruvo {
namespace {

// An object counts once for each listed class it is or derives from, so the counts need not add up
// to the object count.
struct KindCounts {
  int primitives = 0, texts = 0, repeats = 0, transforms = 0, groups = 0, planarUvs = 0;
};

KindCounts countKinds(const SceneObjects& objects) {
  KindCounts c;
  for (size_t i = 0; i < objects.size(); ++i) {
    const Mesh* m = objects.at(i);
    // Each test adds the bool result, 0 or 1.
    c.primitives += dynamic_cast<const PrimitiveMesh*>(m) != nullptr;
    c.texts += dynamic_cast<const TextMesh*>(m) != nullptr;
    c.repeats += dynamic_cast<const RepeatMesh*>(m) != nullptr;
    c.transforms += dynamic_cast<const TransformMesh*>(m) != nullptr;
    c.groups += dynamic_cast<const GroupMesh*>(m) != nullptr;
    c.planarUvs += dynamic_cast<const PlanarUvMesh*>(m) != nullptr;
  }
  return c;
}

// How many modifiers read `source` (1-based object number).
int readersOf(const SceneObjects& objects, size_t number) {
  // Numbers are 1-based, so number 14 is index 13; at() throws std::out_of_range for number 0 or
  // for a number past the end.
  const Mesh* source = objects.at(number - 1);
  int readers = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    const Mesh* m = objects.at(i);
    if (auto* t = dynamic_cast<const TransformMesh*>(m)) readers += t->source() == source;
    if (auto* r = dynamic_cast<const RepeatMesh*>(m)) readers += r->source() == source;
    if (auto* p = dynamic_cast<const PlanarUvMesh*>(m)) readers += p->source() == source;
  }
  return readers;
}

// Triangles are compared as raw bytes, so two builds must match bit for bit, not just within a
// tolerance.
bool sameTriangles(const Mesh& a, const Mesh& b) {
  return a.triangleCountWide() == b.triangleCountWide() &&
         std::memcmp(a.GetTriangles(), b.GetTriangles(),
                     sizeof(Triangle) * a.triangleCountWide()) == 0;
}

// The scene is built once for the whole suite; objects_ owns the meshes and root_ points into it,
// so no test may change them.
class StaticScene : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    objects_ = new SceneObjects;
    root_ = BuildStaticScene(*objects_);
  }
  static void TearDownTestSuite() {
    delete objects_;
    objects_ = nullptr;
  }
  static SceneObjects* objects_;
  static Mesh* root_;
};

SceneObjects* StaticScene::objects_ = nullptr;
Mesh* StaticScene::root_ = nullptr;

TEST_F(StaticScene, HasItsSeventySevenObjectsOfEachKind) {
  ASSERT_EQ(objects_->size(), 77u);
  const KindCounts c = countKinds(*objects_);
  EXPECT_EQ(c.primitives, 36);
  EXPECT_EQ(c.texts, 8);
  EXPECT_EQ(c.repeats, 10);
  EXPECT_EQ(c.transforms, 10);
  EXPECT_EQ(c.groups, 11);
  EXPECT_EQ(c.planarUvs, 2);
}

TEST_F(StaticScene, RootGroupsTwentyThreeChildrenAndSharesItsSources) {
  // The root is the 77th and last object built.
  ASSERT_EQ(root_, objects_->at(76));
  const auto* root = dynamic_cast<const GroupMesh*>(root_);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->childCount(), 23u);
  for (uint32_t i = 0; i < root->childCount(); ++i) {
    EXPECT_GT(root->child(i)->GetTriangleCount(), 0) << "child " << i;
  }
  EXPECT_EQ(readersOf(*objects_, 14), 2);  // the tower segment, repeated twice
  EXPECT_EQ(readersOf(*objects_, 25), 2);  // the block row, placed twice
  EXPECT_EQ(readersOf(*objects_, 34), 5);  // the railing pair, placed five times
}

TEST_F(StaticScene, SeventeenPrimitivesGlowSixOfThemWhite) {
  int glowing = 0, white = 0;
  for (size_t i = 0; i < objects_->size(); ++i) {
    if (dynamic_cast<const PrimitiveMesh*>(objects_->at(i)) == nullptr) continue;
    // Each primitive's emission is read from the first vertex of its first triangle. It glows when
    // w is nonzero and counts as white only when all four components are exactly 1.
    const Vec4& e = objects_->at(i)->GetTriangles()[0].v[0].ColorEmissive;
    glowing += e.w != 0;
    white += e.x == 1 && e.y == 1 && e.z == 1 && e.w == 1;
  }
  EXPECT_EQ(glowing, 17);
  EXPECT_EQ(white, 6);
}

TEST_F(StaticScene, StaysWithinSixteenBitTriangleCounts) {
  EXPECT_LT(root_->triangleCountWide(), 65536u);
  // The root's GetTriangleCount must agree with triangleCountWide for the whole scene.
  EXPECT_EQ(root_->GetTriangleCount(), root_->triangleCountWide());
  for (size_t i = 0; i < objects_->size(); ++i) {
    EXPECT_LT(objects_->at(i)->triangleCountWide(), 65536u) << "object " << i + 1;
  }
}

TEST_F(StaticScene, IsTheSameWhateverTheGeneratorHeldBefore) {
  // Seeding and advancing the generator before a second build shows the build does not depend on
  // the generator's earlier state.
  setRandomSeed(987654321);
  nextRandom();
  SceneObjects again;
  const Mesh* root = BuildStaticScene(again);
  EXPECT_TRUE(sameTriangles(*root, *root_));
}

// Unlike StaticScene, this fixture rebuilds the moving object for each test.
class MovingObject : public testing::Test {
 protected:
  void SetUp() override { root = BuildMovingObject(objects); }
  SceneObjects objects;
  Mesh* root = nullptr;
};

TEST_F(MovingObject, HasFifteenObjectsAndIsTheSameEveryBuild) {
  ASSERT_EQ(objects.size(), 15u);
  EXPECT_EQ(root, objects.at(14));
  EXPECT_NE(dynamic_cast<const PlanarUvMesh*>(root), nullptr);
  const KindCounts c = countKinds(objects);
  EXPECT_EQ(c.primitives, 9);
  EXPECT_EQ(c.repeats, 1);
  EXPECT_EQ(c.groups, 2);
  EXPECT_EQ(c.transforms, 2);
  EXPECT_LT(root->triangleCountWide(), 65536u);
  SceneObjects again;
  EXPECT_TRUE(sameTriangles(*BuildMovingObject(again), *root));
}

TEST_F(MovingObject, RailsCarryTenSegmentsDownFromTheFront) {
  // Object 5 holds ten copies of object 4's box, each stored as a consecutive run of perBox
  // triangles.
  const Mesh* segments = objects.at(4);
  const uint32_t perBox = objects.at(3)->GetTriangleCount();
  ASSERT_EQ(segments->GetTriangleCount(), 10 * perBox);
  for (uint32_t i = 0; i < 10; ++i) {
    float minZ = 1e9f, maxZ = -1e9f;
    for (uint32_t t = i * perBox; t < (i + 1) * perBox; ++t) {
      for (const MeshVertex& v : segments->GetTriangles()[t].v) {
        minZ = std::min(minZ, v.Pos.z);
        maxZ = std::max(maxZ, v.Pos.z);
      }
    }
    // Segment centres step 0.04 down in z: segment 0 sits at 0.18493 and segment 9 at 0.18493 -
    // 0.36 = -0.17507.
    EXPECT_NEAR((minZ + maxZ) / 2, 0.18493f - 0.04f * i, 1e-6f) << "segment " << i;
  }
}

TEST_F(MovingObject, ShowsTwoWhiteLightsAtTheRailEndsAndTheOrangeBar) {
  std::map<int, int> whiteByRail;  // rail x in thousandths -> triangles
  int orange = 0;
  for (uint32_t t = 0; t < root->GetTriangleCount(); ++t) {
    const MeshVertex& v = root->GetTriangles()[t].v[0];
    // White is tested on rgb only, so emissive w is not checked here.
    if (v.ColorEmissive.x == 1 && v.ColorEmissive.y == 1 && v.ColorEmissive.z == 1) {
      EXPECT_NEAR(v.Pos.z, 0.2034f, 0.006f);
      // The keys -91 and 88 are fixed labels chosen by the sign of x.
      whiteByRail[v.Pos.x < 0 ? -91 : 88] += 1;
    }
    // Orange is matched by exact float equality on the red and green emissive values only.
    orange += v.ColorEmissive.x == 0.90588f && v.ColorEmissive.y == 0.18431f;
  }
  EXPECT_EQ(whiteByRail.size(), 2u);
  EXPECT_EQ(whiteByRail[-91], 12);
  EXPECT_EQ(whiteByRail[88], 12);
  EXPECT_EQ(orange, 12);
}

}  // namespace
}  // namespace ruvo
