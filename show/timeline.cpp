/*
 * Fills the time line's constant table and vectors, and turns a music time in milliseconds into
 * one frame's values, where each fade, move and zoom is a clamped linear ramp between two table
 * times. frameValuesAt converts the time to t, then derives the camera, the three object
 * placements and the title values from t alone. cameraMatrices and voxelProjection turn those
 * values and the voxel box into matrices. Nothing is stored between calls.
 */
#include "show/timeline.h"

#include "runtime/math.h"
#include "show/frame_clock.h"

namespace ruvo {

// Filled by position, so each value must sit at its field's place in TimelineTable; the notes name
// the group each run of values belongs to.
const TimelineTable kTimeline = {
    {1.0f, 2.0f, 2.0f, 1.0f},  // title glow tint: a cyan halo
    1.2f,                      // title blur base
    1.4f,
    1.3f,
    30.0f,  // title zoom from 1.4 to 1.3 by 30 s
    26.0f,
    29.0f,  // title fade
    0.25f,  // sharpen strength
    {1.0f, 1.0f, 1.0f, 1.0f},
    3.0f,  // main glow tint and blur base
    0.8f,
    0.3f,
    2.5f,
    0.6f,
    0.25f,
    32.0f,  // clouds: noisiness, brightness, edge sharpness, threshold, scale, steps
    0.5f,   // in-scene screen brightness
    0.5f,
    4.0f,
    1.0f,  // moving objects: reflection strength, maximum mip, roughness
    1.0f,
    2.0f,
    0.1f,  // static scene: reflection strength, maximum mip, roughness
    1.0f,
    0.03f,
    32.0f,  // cone march: step size increase, step size, step count
    {12.0f, 22.4f, 15.0f},
    {23.0f, 24.0f, 24.0f},  // object start and end times
    24.0f,                  // title start
    7.0f,
    24.0f,  // camera move
    5.0f,
    7.0f,  // overlay fade
};

// Also filled by position; the voxel box and resolution repeat kVoxelBoxMin, kVoxelBoxMax and
// kVoxelResolution of show/show_assets.h.
const TimelineVectors kTimelineVectors = {
    {0.8f, 0.75f, -1.5f},
    {0.0f, 1.0f, 1.0f},
    {0.05f, 0.1f, 0.1f, 1.0f},
    {10.0f, 1.5f},
    {0.0f, 0.0f, 0.0f},
    {2.0f, 6.0f},
    {-3.0f, -3.0f, 3.0f},
    {3.0f, 3.0f, -3.0f},
    {128.0f, 128.0f, 128.0f},
    {-0.22f, -0.3f, 1.35f},
    {1.35f, -0.3f, 1.61f},
    {-0.22f, -0.3f, 0.0f},
    {0.79f, -0.05f, 0.0f},
    {{0.54f, -0.0f, -14.0f}, {1.0f, 0.32f, 0.83f}, {1.03f, -0.37f, 0.16f}},
    {{0.54f, -0.0f, 1.2f}, {1.0f, 0.32f, -2.0f}, {1.03f, -0.37f, -9.8f}},
    {{0.0f, 0.0f, -1.9f}, {3.14f, 0.0f, 0.0f}, {3.14f, 0.0f, 0.0f}},
    {{0.0f, 0.0f, 0.5f}, {3.14f, 0.0f, 0.0f}, {3.14f, 0.0f, 0.0f}},
    {{{-0.22f, -0.3f, -0.2f}, {0.413f, -0.233f, 1.0f}},
     {{0.49f, 0.24f, -1.312f}, {0.173f, -0.093f, 1.0f}}},
};

namespace {

constexpr float kFieldOfView = 0.4363323f;  // 25 degrees, vertical
constexpr float kNearPlane = 0.01f;
constexpr float kFarPlane = 3000.0f;

ObjectPlacement placementAt(int k, float t) {
  const TimelineVectors& v = kTimelineVectors;
  ObjectPlacement p;
  // Object 0 runs from 12 s to 23 s, so at t = 17.5 its progress is 0.5 and its z is halfway from
  // -14 to 1.2, which is -6.4.
  p.progress = linstep(t, kTimeline.objectStart[k], kTimeline.objectEnd[k]);
  p.position = lerpVec3(v.objectPositionFrom[k], v.objectPositionTo[k], p.progress);
  p.rotation = lerpVec3(v.objectRotationFrom[k], v.objectRotationTo[k], p.progress);
  p.world = multiply(rotationYawPitchRoll(p.rotation.x, p.rotation.y, p.rotation.z),
                     translationMatrix(p.position.x, p.position.y, p.position.z));
  return p;
}

}  // namespace

FrameValues frameValuesAt(uint32_t ms) {
  const TimelineTable& table = kTimeline;
  const TimelineVectors& v = kTimelineVectors;
  FrameValues values;
  values.ms = ms;
  values.t = frameClockFrom(MusicTime{ms, 0.0f}).t;
  const float t = values.t;
  // Strictly after 24 s, so t = 24 itself still draws the scene.
  values.title = t > table.titleStart;
  // At t = 6, halfway through the 5 to 7 s fade, the overlay alpha is 0.5.
  values.overlayAlpha = 1.0f - linstep(t, table.overlayFadeStart, table.overlayFadeEnd);
  // The linear ramp from 7 s to 24 s is eased first, and eye and target are then blended by the
  // eased value.
  values.cameraEase = easeIn(linstep(t, table.cameraStart, table.cameraEnd));
  values.eye = lerpVec3(v.eyeFrom, v.eyeTo, values.cameraEase);
  values.target = lerpVec3(v.targetFrom, v.targetTo, values.cameraEase);
  for (int k = 0; k < kMovingObjectCount; ++k) values.objects[k] = placementAt(k, t);
  values.titleFade = 1.0f - linstep(t, table.titleFadeStart, table.titleFadeEnd);
  // The zoom ramp starts at titleStart and ends at 30 s: at t = 27 it is halfway from 1.4 to 1.3,
  // which is 1.35.
  values.titleZoom = lerpFloat(table.titleZoomStart, table.titleZoomEnd,
                               linstep(t, table.titleStart, table.titleZoomEndTime));
  return values;
}

Matrix4 screenWorld(int screen) {
  // screen indexes the two entries of screens, so it is 0 or 1.
  const ScreenPlacement& s = kTimelineVectors.screens[screen];
  return multiply(scalingMatrix(s.scale.x, s.scale.y, s.scale.z),
                  translationMatrix(s.translation.x, s.translation.y, s.translation.z));
}

CameraMatrices cameraMatrices(const FrameValues& values, float aspect) {
  CameraMatrices camera;
  camera.view = lookAtRH(values.eye, values.target, Vec3{0.0f, 1.0f, 0.0f});
  camera.projection = perspectiveFovRH(kFieldOfView, aspect, kNearPlane, kFarPlane);
  camera.inverseView = identityMatrix();
  camera.inverseProjection = identityMatrix();
  inverse(camera.view, camera.inverseView);
  inverse(camera.projection, camera.inverseProjection);
  return camera;
}

Matrix4 voxelProjection() {
  const Vec3& lo = kTimelineVectors.voxelMin;
  const Vec3& hi = kTimelineVectors.voxelMax;
  // Near and far are hi.z and lo.z, which are -3 and 3, so the box's z, running from 3 down to -3,
  // is passed in that order.
  return orthoOffCenterRH(lo.x, hi.x, lo.y, hi.y, hi.z, lo.z);
}

}  // namespace ruvo
