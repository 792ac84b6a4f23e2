/*
 * Checks writeObjFile by writing a two-triangle mesh to a temporary file, reading it back with
 * readObj, and matching every face corner to the source vertex it came from. A second test checks
 * that a path that cannot be opened is reported as a failure rather than ignored.
 */
#include "scene/obj_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scene/mesh_test_support.h"
#include "scene/obj_reader.h"
#include "scene/primitive_mesh.h"

namespace ruvo {
namespace {

TEST(ObjWriter, WritesEveryCornerWithItsNormalColourAndTexCoordInDrawingOrder) {
  test::TestMesh mesh;
  Triangle lit = test::taggedTriangle(1);
  for (MeshVertex& v : lit.v) v.ColorDiffuse = {0.25f, 0.5f, 0.75f, 1};
  // Only this corner gets a non-zero texture coordinate, and its second part is negative, so a
  // writer that dropped, shared or clamped texture coordinates would fail the per-corner check.
  lit.v[2].TexCoord = {0.5f, -2};
  Triangle glowing = test::taggedTriangle(2);
  for (MeshVertex& v : glowing.v) {
    // The second triangle differs from the first in its normal and in having glow, so swapped or
    // merged vertices would show up.
    v.Normal = {0, 0, -1};
    v.ColorEmissive = {1, 0.5f, 0, 1};
  }
  mesh.add(lit);
  mesh.add(glowing);
  const std::string path = testing::TempDir() + "obj_writer_test.obj";
  ASSERT_TRUE(writeObjFile(mesh, path.c_str()));

  const test::ObjContents obj = test::readObj(path.c_str());
  // The file is removed before any ASSERT can end the test, so a failure does not leave it behind.
  std::remove(path.c_str());
  ASSERT_TRUE(obj.wellFormed);
  // The reader requires the position, texture and normal indices of a corner to be equal, so six
  // corners means six separate vertices, none shared.
  ASSERT_EQ(obj.corners.size(), 6u);
  ASSERT_EQ(obj.positions.size(), 6u);
  ASSERT_EQ(obj.normals.size(), 6u);
  ASSERT_EQ(obj.texCoords.size(), 6u);
  EXPECT_EQ(obj.emissiveComments, 1);
  for (int t = 0; t < 2; ++t) {
    const Triangle& source = mesh.GetTriangles()[t];
    for (int k = 0; k < 3; ++k) {
      // Face indices in the file start at 1, so 1 is subtracted to index the read arrays.
      const int i = obj.corners[3 * t + k] - 1;
      EXPECT_VEC3_NEAR(obj.positions[i], source.v[k].Pos, 1e-6f);
      EXPECT_VEC3_NEAR(obj.normals[i], source.v[k].Normal, 1e-6f);
      EXPECT_NEAR(obj.texCoords[i].x, source.v[k].TexCoord.x, 1e-6f);
      EXPECT_NEAR(obj.texCoords[i].y, source.v[k].TexCoord.y, 1e-6f);
    }
  }
  // Colours shown: the lit colour, and glow added on top of it.
  EXPECT_VEC3_NEAR(obj.colours[0], (Vec3{0.25f, 0.5f, 0.75f}), 1e-4f);
  // taggedTriangle leaves the diffuse colour at zero, so the glowing triangle's shown colour is
  // its emissive colour alone; index 3 is its first corner, written after the first triangle's
  // three.
  EXPECT_VEC3_NEAR(obj.colours[3], (Vec3{1, 0.5f, 0}), 1e-4f);
}

TEST(ObjWriter, ReportsAFileItCannotOpen) {
  test::TestMesh mesh;
  mesh.add(test::taggedTriangle(0));
  // The directory does not exist, so the file cannot be created and writeObjFile must return
  // false.
  EXPECT_FALSE(writeObjFile(mesh, "/nonexistent-directory/mesh.obj"));
}

}  // namespace
}  // namespace ruvo
