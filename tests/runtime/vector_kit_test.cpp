/*
 * Checks the matrix and vector helpers against hand-worked points. Points are row vectors, so
 * multiply(A, B) applies A first, and yaw-pitch-roll applies roll, then pitch, then yaw. The
 * look-at and perspective builders map near and far depth to 0 and 1, and projectArray maps clip
 * space to viewport pixels with y growing downward. A failed inverse leaves its output as it was.
 */
#include "runtime/vector_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ruvo {
namespace {

// Results are compared within 1e-5 because the cosine of this float quarter turn is not exactly
// zero.
constexpr float kHalfPi = 1.57079633f;

void expectNear(const Vec3& a, const Vec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(VectorKit, RotationsFollowRowVectorConvention) {
  const struct {
    const char* name;
    Matrix4 m;
    Vec3 in, out;
  } cases[] = {
      {"x quarter turn", rotationX(kHalfPi), {0, 1, 0}, {0, 0, 1}},
      {"y quarter turn", rotationY(kHalfPi), {0, 0, 1}, {1, 0, 0}},
      {"z quarter turn", rotationZ(kHalfPi), {1, 0, 0}, {0, 1, 0}},
      {"roll only", rotationYawPitchRoll(0, 0, kHalfPi), {1, 0, 0}, {0, 1, 0}},
      {"pitch only", rotationYawPitchRoll(0, kHalfPi, 0), {0, 1, 0}, {0, 0, 1}},
      // Roll first, then pitch: (1,0,0) -> (0,1,0) -> (0,0,1).
      {"roll then pitch", rotationYawPitchRoll(0, kHalfPi, kHalfPi), {1, 0, 0}, {0, 0, 1}},
      // Pitch then yaw: (0,1,0) -> (0,0,1) -> (1,0,0).
      {"pitch then yaw", rotationYawPitchRoll(kHalfPi, kHalfPi, 0), {0, 1, 0}, {1, 0, 0}},
      // A * B applies A first: rotate about X, then about Z: (0,1,0) -> (0,0,1) stays.
      {"multiply order", multiply(rotationX(kHalfPi), rotationZ(kHalfPi)), {0, 1, 0}, {0, 0, 1}},
      {"translate", translationMatrix(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
      {"scale", scalingMatrix(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
  };
  for (const auto& c : cases) expectNear(transformCoord(c.in, c.m), c.out, c.name);
}

TEST(VectorKit, TransformNormalIgnoresTranslation) {
  expectNear(transformNormal({0, 1, 0}, translationMatrix(5, 5, 5)), {0, 1, 0}, "normal");
}

TEST(VectorKit, InverseUndoesAndRejectsSingular) {
  const Matrix4 m =
      multiply(multiply(rotationYawPitchRoll(0.3f, -1.1f, 2.0f), scalingMatrix(2, 0.5f, 3)),
               translationMatrix(4, -2, 7));
  Matrix4 inv;
  // m mixes a rotation, an uneven scale and a translation, so the round trip exercises each part.
  ASSERT_TRUE(inverse(m, inv));
  const Vec3 p{0.25f, -3, 8};
  expectNear(transformCoord(transformCoord(p, m), inv), p, "round trip");
  Matrix4 untouched = identityMatrix();
  // A zero y scale makes the matrix singular. The identity value kept in m[1][1] shows that the
  // output was not written.
  EXPECT_FALSE(inverse(scalingMatrix(1, 0, 1), untouched));
  EXPECT_EQ(untouched.m[1][1], 1.0f);
}

TEST(VectorKit, LookAtLeftHandedWorkedByHand) {
  // Eye at (0,0,-20) looking at (0,3,0): forward = (0,3,20)/|.|, right = (1,0,0).
  const Matrix4 v = lookAtLH({0, 0, -20}, {0, 3, 0}, {0, 1, 0});
  // The target lies sqrt(3^2 + 20^2) = sqrt(409) from the eye along the forward axis, so it lands
  // at that view depth.
  const float len = std::sqrt(9.0f + 400.0f);
  expectNear(transformCoord({0, 3, 0}, v), {0, 0, len}, "target ahead");
  expectNear(transformCoord({0, 0, -20}, v), {0, 0, 0}, "eye at origin");
  expectNear(transformCoord({1, 0, -20}, v), {1, 0, 0}, "right stays right");
}

TEST(VectorKit, LookAtRightHandedLooksDownNegativeZ) {
  const Matrix4 v = lookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  expectNear(transformCoord({0, 0, 0}, v), {0, 0, -10}, "target");
  expectNear(transformCoord({1, 0, 10}, v), {1, 0, 0}, "right");
}

TEST(VectorKit, PerspectiveMapsNearAndFarToZeroAndOne) {
  const Matrix4 lh = perspectiveFovLH(kHalfPi, 2.0f, 1.0f, 11.0f);
  expectNear(transformCoord({0, 0, 1}, lh), {0, 0, 0}, "lh near");
  expectNear(transformCoord({0, 0, 11}, lh), {0, 0, 1}, "lh far");
  // At 90 degrees, y = z lands on the top edge; aspect 2 halves x.
  expectNear(transformCoord({4, 2, 2}, lh), {1, 1, transformCoord({0, 0, 2}, lh).z}, "lh edge");
  const Matrix4 rh = perspectiveFovRH(kHalfPi, 1.0f, 1.0f, 11.0f);
  expectNear(transformCoord({0, 0, -1}, rh), {0, 0, 0}, "rh near");
  expectNear(transformCoord({0, 0, -11}, rh), {0, 0, 1}, "rh far");
}

TEST(VectorKit, OrthoOffCenterRightHanded) {
  // In the right-handed form, view z of -0.5 and -10.5 are the near and far planes at 0.5 and
  // 10.5, mapped to depth 0 and 1; x from -2 to 6 and y from -1 to 3 map to -1 to 1.
  const Matrix4 o = orthoOffCenterRH(-2, 6, -1, 3, 0.5f, 10.5f);
  expectNear(transformCoord({-2, -1, -0.5f}, o), {-1, -1, 0}, "corner near");
  expectNear(transformCoord({6, 3, -10.5f}, o), {1, 1, 1}, "corner far");
}

TEST(VectorKit, ProjectArrayPutsTheOriginTopLeft) {
  const Viewport vp{0, 0, 320, 180, 0.0f, 1.0f};
  const Matrix4 id = identityMatrix();
  const Vec3 in[3] = {{-1, 1, 0}, {1, -1, 1}, {0, 0, 0.5f}};
  Vec3 out[3];
  projectArray(out, in, 3, vp, id, id, id);
  // Clip (-1, 1) becomes pixel (0, 0) and clip (1, -1) becomes (320, 180). Depth passes through
  // the viewport's 0 to 1 range.
  expectNear(out[0], {0, 0, 0}, "top left");
  expectNear(out[1], {320, 180, 1}, "bottom right");
  expectNear(out[2], {160, 90, 0.5f}, "centre");
}

TEST(VectorKit, NormalizeKeepsZero) {
  // A zero-length vector comes back as zero.
  expectNear(normalize({0, 0, 0}), {0, 0, 0}, "zero");
  expectNear(normalize({3, 0, 4}), {0.6f, 0, 0.8f}, "3-4-5");
}

}  // namespace
}  // namespace ruvo
