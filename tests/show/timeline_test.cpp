/*
 * Tests the show's timeline. frameValuesAt(ms) yields one frame's title flag, overlay alpha,
 * camera ease, title fade and zoom, eye and target, and three object placements; these are checked
 * at chosen times against linear or cosine formulas. screenWorld, voxelProjection and
 * cameraMatrices build matrices, which are checked by pushing known points through transformCoord.
 */
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "show/frame_clock.h"

namespace ruvo {
namespace {

// Absorbs float rounding in derived expectations such as 1.4f - 0.1f / 3.0f.
constexpr float kTolerance = 2e-5f;

void expectNear(const Vec3& actual, const Vec3& expected, const char* what, uint32_t ms) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << what << " at " << ms << " ms";
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << what << " at " << ms << " ms";
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << what << " at " << ms << " ms";
}

TEST(Timeline, TableHoldsItsFortyThreeEntriesInOrder) {
  // Reads the table as one flat run of floats from its first member, so the check depends on the
  // members lying contiguously in declaration order.
  const float* entries = &kTimeline.titleGlowTint[0];
  const float expected[43] = {1,     2,    2,  1,  1.2f, 1.4f, 1.3f, 30,   26,    29,    0.25f,
                              1,     1,    1,  1,  3,    0.8f, 0.3f, 2.5f, 0.6f,  0.25f, 32,
                              0.5f,  0.5f, 4,  1,  1,    2,    0.1f, 1,    0.03f, 32,    12,
                              22.4f, 15,   23, 24, 24,   24,   7,    24,   5,     7};
  // Failure messages number the entries from 1.
  for (int i = 0; i < 43; ++i) EXPECT_EQ(entries[i], expected[i]) << "entry " << i + 1;
}

// Camera, fades and zoom at the interesting moments of the show.
TEST(Timeline, ValuesAtTheTurningPoints) {
  // 15500 ms is the midpoint of 7000..24000; an ease of 1 - cos(t·π/2) at t = 0.5 gives about
  // 0.2929.
  const double quarterEase = 1.0 - std::cos(3.1415927 / 4.0);  // half-way along the camera move
  // Zoom falls linearly from 1.4 at 24000 ms to 1.3 at 30000 ms, so 26000 ms gives 1.4 - 0.1·2/6.
  // Fade runs from 1 at 26000 ms to 0 at 29000 ms, so 27500 ms gives 0.5.
  const struct {
    uint32_t ms;
    bool title;
    float overlay, ease, fade, zoom;
  } cases[] = {
      {0, false, 1, 0, 1, 1.4f},
      {5000, false, 1, 0, 1, 1.4f},
      {6000, false, 0.5f, 0, 1, 1.4f},
      {7000, false, 0, 0, 1, 1.4f},
      {15500, false, 0, static_cast<float>(quarterEase), 1, 1.4f},
      {24000, false, 0, 1, 1, 1.4f},
      {26000, true, 0, 1, 1, 1.4f - 0.1f / 3.0f},
      {27500, true, 0, 1, 0.5f, 1.4f - 0.1f * 3.5f / 6.0f},
      {29000, true, 0, 1, 0, 1.4f - 0.1f * 5.0f / 6.0f},
      {29999, true, 0, 1, 0, 1.3f + 0.1f * 0.001f / 6.0f},
      {30000, true, 0, 1, 0, 1.3f},
  };
  for (const auto& c : cases) {
    const FrameValues v = frameValuesAt(c.ms);
    EXPECT_EQ(v.title, c.title) << c.ms;
    EXPECT_NEAR(v.overlayAlpha, c.overlay, kTolerance) << c.ms;
    EXPECT_NEAR(v.cameraEase, c.ease, kTolerance) << c.ms;
    EXPECT_NEAR(v.titleFade, c.fade, kTolerance) << c.ms;
    EXPECT_NEAR(v.titleZoom, c.zoom, kTolerance) << c.ms;
    // Eye and target are linear in the ease; at ease 1 eye.x is -0.22 + 1.57 = 1.35.
    const Vec3 eye = {-0.22f + 1.57f * c.ease, -0.3f, 1.35f + 0.26f * c.ease};
    const Vec3 target = {-0.22f + 1.01f * c.ease, -0.3f + 0.25f * c.ease, 0.0f};
    expectNear(v.eye, eye, "eye", c.ms);
    expectNear(v.target, target, "target", c.ms);
  }
  // The end points must be exact, not merely near.
  EXPECT_EQ(frameValuesAt(7000).eye.x, -0.22f);
  EXPECT_EQ(frameValuesAt(24000).eye.x, 1.35f);
}

// Object progress: 0 before the start, linear within the interval, 1 after the end.
TEST(Timeline, ObjectPlacementsFollowTheirIntervals) {
  // Progress values imply the intervals 12000..23000 ms (3.5/11 at 15500), 22400..24000 ms (0.5 at
  // 23200) and 15000..24000 ms (8.2/9 at 23200).
  const struct {
    uint32_t ms;
    float progress[3];
  } cases[] = {
      {7000, {0, 0, 0}},
      {15500, {3.5f / 11, 0, 0.5f / 9}},
      {22400, {10.4f / 11, 0, 7.4f / 9}},
      {23200, {1, 0.5f, 8.2f / 9}},
      {24000, {1, 1, 1}},
      {29999, {1, 1, 1}},
  };
  const Vec3 from[3] = {{0.54f, 0, -14}, {1, 0.32f, 0.83f}, {1.03f, -0.37f, 0.16f}};
  const Vec3 to[3] = {{0.54f, 0, 1.2f}, {1, 0.32f, -2}, {1.03f, -0.37f, -9.8f}};
  for (const auto& c : cases) {
    const FrameValues v = frameValuesAt(c.ms);
    for (int k = 0; k < 3; ++k) {
      const float s = c.progress[k];
      EXPECT_NEAR(v.objects[k].progress, s, kTolerance) << "object " << k << " at " << c.ms;
      const Vec3 position = {from[k].x + (to[k].x - from[k].x) * s,
                             from[k].y + (to[k].y - from[k].y) * s,
                             from[k].z + (to[k].z - from[k].z) * s};
      expectNear(v.objects[k].position, position, "position", c.ms);
    }
    // Object 0's roll follows its own progress, from -1.9 to 0.5.
    const float roll = -1.9f + 2.4f * c.progress[0];
    expectNear(v.objects[0].rotation, Vec3{0, 0, roll}, "object 0 rotation", c.ms);
    expectNear(v.objects[1].rotation, Vec3{3.14f, 0, 0}, "object 1 rotation", c.ms);
  }
}

// The world matrix rotates about the object's own origin, then moves it to its position.
TEST(Timeline, WorldRotatesThenTranslates) {
  // At 23200 ms object 1 is half-way along its path.
  const FrameValues v = frameValuesAt(23200);
  const ObjectPlacement& object1 = v.objects[1];
  // The origin landing exactly on the position shows the translation is applied after the
  // rotation.
  expectNear(transformCoord(Vec3{0, 0, 0}, object1.world), object1.position, "origin", 23200);
  // Yaw 3.14 turns +x almost exactly to -x.
  const Vec3 unitX = transformCoord(Vec3{1, 0, 0}, object1.world);
  // cos(3.14) is within 1e-5 of -1.
  EXPECT_NEAR(unitX.x, object1.position.x - 1.0f, 1e-5f);
  EXPECT_NEAR(unitX.z, object1.position.z - std::sin(3.14f), 1e-5f);
}

TEST(Timeline, ScreensAreScaledThenPlaced) {
  const Matrix4 screen1 = screenWorld(1);
  // The quad's corner (1, 1) lands at translation + scale; the y scale is negative.
  const Vec3 corner = transformCoord(Vec3{1, 1, 0}, screen1);
  // Screen 1's scale is (0.173, -0.093), so the corner lands at translation plus scale.
  expectNear(corner, Vec3{0.49f + 0.173f, 0.24f - 0.093f, -1.312f}, "screen 1 corner", 0);
  const Vec3 centre = transformCoord(Vec3{0, 0, 0}, screenWorld(0));
  expectNear(centre, Vec3{-0.22f, -0.3f, -0.2f}, "screen 0 centre", 0);
}

TEST(Timeline, VoxelProjectionMapsTheBoxOntoClipSpace) {
  const Matrix4 projection = voxelProjection();
  // x and y from -3..3 to -1..1; z from 3 (near) to -3 (far) onto 0..1.
  expectNear(transformCoord(Vec3{-3, -3, 3}, projection), Vec3{-1, -1, 0}, "min corner", 0);
  expectNear(transformCoord(Vec3{3, 3, -3}, projection), Vec3{1, 1, 1}, "max corner", 0);
}

TEST(Timeline, CameraLooksFromTheEyeAtTheTarget) {
  const FrameValues v = frameValuesAt(15500);
  // Uses a 16:9 aspect ratio.
  const CameraMatrices camera = cameraMatrices(v, 16.0f / 9.0f);
  // The target lies straight ahead: centre of the screen, in front of the near plane.
  const Vec3 ahead = transformCoord(transformCoord(v.target, camera.view), camera.projection);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
  // Depth strictly inside 0..1 puts the target between the near and far planes.
  EXPECT_GT(ahead.z, 0.0f);
  EXPECT_LT(ahead.z, 1.0f);
  // The inverses undo the matrices.
  const Vec3 back = transformCoord(
      transformCoord(transformCoord(transformCoord(v.target, camera.view), camera.projection),
                     camera.inverseProjection),
      camera.inverseView);
  // View, projection and both inverses composed in turn must return the target.
  expectNear(back, v.target, "round trip", 15500);
}

}  // namespace
}  // namespace ruvo
