// Small helpers shared by the scene tests: vector checks, bounds, triangle makers, winding.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "runtime/vector_kit.h"
#include "scene/mesh.h"

#define EXPECT_VEC3_NEAR(actual, expected, tolerance) \
  do {                                                \
    const ::ruvo::Vec3 a_ = (actual);                 \
    const ::ruvo::Vec3 e_ = (expected);               \
    EXPECT_NEAR(a_.x, e_.x, (tolerance)) << "x";      \
    EXPECT_NEAR(a_.y, e_.y, (tolerance)) << "y";      \
    EXPECT_NEAR(a_.z, e_.z, (tolerance)) << "z";      \
  } while (0)

#define EXPECT_VEC4_EQ(actual, expected) \
  do {                                   \
    const ::ruvo::Vec4 a_ = (actual);    \
    const ::ruvo::Vec4 e_ = (expected);  \
    EXPECT_EQ(a_.x, e_.x);               \
    EXPECT_EQ(a_.y, e_.y);               \
    EXPECT_EQ(a_.z, e_.z);               \
    EXPECT_EQ(a_.w, e_.w);               \
  } while (0)

namespace ruvo::test {

struct Bounds {
  Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
  Vec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

  void include(const Vec3& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  Vec3 size() const { return subtract(max, min); }
  Vec3 centre() const { return scale(add(min, max), 0.5f); }
};

inline Bounds boundsOf(const Triangle* triangles, uint32_t count) {
  Bounds b;
  for (uint32_t t = 0; t < count; ++t) {
    for (const MeshVertex& v : triangles[t].v) b.include(v.Pos);
  }
  return b;
}

inline Bounds boundsOf(const Mesh& mesh) {
  return boundsOf(mesh.GetTriangles(), mesh.triangleCountWide());
}

// A triangle whose first vertex sits at (tag, 0, 0), so its place in a mesh can be recognised.
inline Triangle taggedTriangle(float tag) {
  Triangle t{};
  t.v[0].Pos = {tag, 0, 0};
  t.v[1].Pos = {tag, 1, 0};
  t.v[2].Pos = {tag, 0, 1};
  for (MeshVertex& v : t.v) v.Normal = {1, 0, 0};
  return t;
}

// The geometric normal of the triangle as drawn: (b - a) x (c - a).
inline Vec3 windingNormal(const Triangle& t) {
  return cross(subtract(t.v[1].Pos, t.v[0].Pos), subtract(t.v[2].Pos, t.v[0].Pos));
}

// A mesh filled from outside, for feeding the modifiers.
class TestMesh : public Mesh {
 public:
  void add(const Triangle& t) { Append(t); }
};

}  // namespace ruvo::test
