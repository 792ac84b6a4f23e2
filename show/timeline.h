// The show's whole time line: one table of constants, a few constant vectors, and the values
// every frame derives from the show time t alone (camera, object placements, fades, zoom).
//
// Nothing here keeps state: the same t always gives the same values, which is what lets the
// window and the capture tool draw identical frames.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"

namespace ruvo {

// Every constant a frame reads, kept together in this order as 43 floats and never changed.
struct TimelineTable {
  float titleGlowTint[4];  // v4Tint of the title chain
  float titleBlurBase;     // fBlurWidth = base / 100 x level
  float titleZoomStart;    // fScale at titleStart
  float titleZoomEnd;      // fScale at titleZoomEndTime
  float titleZoomEndTime;
  float titleFadeStart;  // fFade begins to fall
  float titleFadeEnd;    // fFade reaches 0
  float sharpenStrength;
  float mainGlowTint[4];
  float mainBlurBase;
  float cloudNoisiness;
  float cloudBrightness;
  float cloudEdgeSharpness;
  float cloudinessThreshold;
  float cloudScale;
  float cloudStepCount;
  float brightnessCompensation;  // of the in-scene screens
  float objectReflectionStrength;
  float objectMaxMip;
  float objectRoughness;
  float sceneReflectionStrength;
  float sceneMaxMip;
  float sceneRoughness;
  float stepSizeIncrease;
  float stepSize;
  float stepCount;
  float objectStart[3];
  float objectEnd[3];
  float titleStart;  // a frame is a title frame when t > titleStart
  float cameraStart;
  float cameraEnd;
  float overlayFadeStart;
  float overlayFadeEnd;
};
static_assert(sizeof(TimelineTable) == 43 * sizeof(float), "the table is 43 floats");

extern const TimelineTable kTimeline;

// The constant vectors, set once before the first frame.
struct ScreenPlacement {
  Vec3 translation;
  Vec3 scale;
};

struct TimelineVectors {
  Vec3 lightPosition;
  Vec3 lightAttenuation;  // constant, linear, quadratic
  Vec4 fogColor;          // also the clear colour of the scene target
  Vec2 fogDistance;       // distance, exponent
  Vec3 voxelSampleOffset;
  Vec2 cloudPlanes;  // near, far
  Vec3 voxelMin;
  Vec3 voxelMax;  // z runs the other way: the box spans z from 3 to -3
  Vec3 voxelResolution;
  Vec3 eyeFrom, eyeTo;
  Vec3 targetFrom, targetTo;
  Vec3 objectPositionFrom[3], objectPositionTo[3];
  Vec3 objectRotationFrom[3], objectRotationTo[3];  // yaw, pitch, roll
  ScreenPlacement screens[2];
};

extern const TimelineVectors kTimelineVectors;

// The loop ends at the first frame with t at or past this; it is not part of the table.
constexpr float kShowEndSeconds = 30.0f;
constexpr int kMovingObjectCount = 3;

struct ObjectPlacement {
  float progress;  // 0 before the object's start, 1 after its end, linear between
  Vec3 position;
  Vec3 rotation;  // yaw, pitch, roll
  Matrix4 world;  // rotation, then translation
};

// Everything of a frame that changes with time.
struct FrameValues {
  uint32_t ms;
  float t;
  bool title;          // t > 24: the title replaces the scene
  float overlayAlpha;  // of the full-screen retro picture: 1 until 5 s, 0 from 7 s
  float cameraEase;    // 0 until 7 s, 1 from 24 s, eased between
  Vec3 eye;
  Vec3 target;
  ObjectPlacement objects[kMovingObjectCount];
  float titleFade;  // 1 until 26 s, 0 from 29 s
  float titleZoom;  // 1.4 at 24 s down to 1.3 at 30 s
};

FrameValues frameValuesAt(uint32_t ms);

// The world matrices of the two in-scene screens: scale, then translation.
Matrix4 screenWorld(int screen);

// The camera of a scene frame for an offscreen target of the given aspect ratio.
struct CameraMatrices {
  Matrix4 view;
  Matrix4 projection;
  Matrix4 inverseView;
  Matrix4 inverseProjection;
};

CameraMatrices cameraMatrices(const FrameValues& values, float aspect);
// The orthographic projection of the voxel box onto the 128^3 volume.
Matrix4 voxelProjection();

}  // namespace ruvo
