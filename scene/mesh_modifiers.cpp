/*
 * Builds meshes out of other meshes' triangles: one placed copy, a concatenation of children, a
 * stepped run of jittered copies, or a copy with planar texture coordinates. Builds copy triangles
 * in through Append after reserving room, and the placed kinds then scale, rotate and move the
 * result. Sources are read through GetTriangles and the 16-bit GetTriangleCount.
 */
#include "scene/mesh_modifiers.h"

#include <cmath>
#include <cstdio>

#include "runtime/random.h"

namespace ruvo {

namespace {

void appendAll(Mesh& target, const Mesh& source) {
  const Triangle* triangles = source.GetTriangles();
  // A source of 65536 triangles reads as 0 here and appends none.
  const uint32_t count = source.GetTriangleCount();
  for (uint32_t t = 0; t < count; ++t) target.Append(triangles[t]);
}

// Scale, then rotation, then move, so the move itself is not scaled or rotated.
void place(Mesh& mesh, const Vec3& scale, const Vec3& rotation, const Vec3& position) {
  mesh.Scale(scale);
  mesh.Rotate(rotation);
  mesh.Translate(position);
}

// Yaw about Y, pitch about X, roll about Z, applied roll first.
Matrix4 rotationOf(const Vec3& angles) {
  return rotationYawPitchRoll(angles.y, angles.x, angles.z);
}

// 1 + draw * amplitude, rounded once.
float onePlus(float draw, float amplitude) {
  return static_cast<float>(1.0 + static_cast<double>(draw) * amplitude);
}

// Ties fall to the last case: a normal (0.6, 0.6, 0.1) projects onto x and y.
Vec2 planarCoordinate(const Vec3& position, const Vec3& normal, const Vec3& scale) {
  const float sx = scale.x * position.x;
  const float sy = scale.y * position.y;
  const float sz = scale.z * position.z;
  const float ax = std::fabs(normal.x);
  const float ay = std::fabs(normal.y);
  const float az = std::fabs(normal.z);
  if (ax > ay && ax > az) return {sy, sz};
  if (ay > ax && ay > az) return {sx, sz};
  return {sx, sy};  // z dominant, or a tie
}

}  // namespace

void TransformMesh::Build() {
  if (source_ == nullptr) {
    std::fprintf(stderr, "ruvo: TransformMesh built without a source stays empty\n");
    return;
  }
  // Exact room for what is held plus the copy, so Append never grows in steps here.
  Reserve(triangleCountWide() + source_->GetTriangleCount());
  appendAll(*this, *source_);
  place(*this, scale_, rotation_, position_);
}

bool GroupMesh::Add(const Mesh* child) {
  if (child == nullptr || childCount_ >= kMaxChildren) {
    std::fprintf(stderr, "ruvo: GroupMesh rejects %s\n",
                 child == nullptr ? "a null child" : "a child past its 64 slots");
    return false;
  }
  children_[childCount_++] = child;
  return true;
}

void GroupMesh::Build() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < childCount_; ++i) total += children_[i]->GetTriangleCount();
  Reserve(triangleCountWide() + total);
  for (uint32_t i = 0; i < childCount_; ++i) appendAll(*this, *children_[i]);
  place(*this, scale_, rotation_, position_);
}

bool RepeatMesh::SetRange(uint32_t first, uint32_t count) {
  if (first > count) {
    std::fprintf(stderr, "ruvo: RepeatMesh rejects the range first %u > count %u\n", first, count);
    return false;
  }
  first_ = first;
  count_ = count;
  return true;
}

void RepeatMesh::Build() {
  if (source_ == nullptr) {
    std::fprintf(stderr, "ruvo: RepeatMesh built without a source stays empty\n");
    return;
  }
  // 64 bits so the product cannot wrap before the clamp; SetRange keeps count_ >= first_. A source
  // of 1000 triangles over copies 0 to 99 asks for 100000 more.
  const uint64_t wanted =
      triangleCountWide() + static_cast<uint64_t>(source_->GetTriangleCount()) * (count_ - first_);
  Reserve(wanted > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(wanted));

  Matrix4 accumulated = identityMatrix();
  position_ = {0, 0, 0};
  rotation_ = {0, 0, 0};
  scale_ = {1, 1, 1};
  // Draws happen only for emitted copies, so the first emitted copy always takes the first six
  // draws after this seed.
  setRandomSeed(0);
  for (uint32_t i = 0; i < count_; ++i) {
    // A copy is emitted with the transform before its step, so copy 0 has only jitter; skipped
    // copies still advance the transform.
    if (i >= first_) emitCopy(accumulated);
    accumulated = absolute_ != 0 ? nextAbsolute() : nextChained(accumulated);
  }
}

void RepeatMesh::emitCopy(const Matrix4& accumulated) {
  // Six draws in a fixed order; the axes take them back to front.
  float d[6];
  for (float& value : d) value = randomRange(-1.0f, 1.0f);
  const Matrix4 jitterMove =
      translationMatrix(d[2] * offsetJitter_.x, d[1] * offsetJitter_.y, d[0] * offsetJitter_.z);
  const Matrix4 jitterScale = scalingMatrix(
      onePlus(d[5], scaleJitter_.x), onePlus(d[4], scaleJitter_.y), onePlus(d[3], scaleJitter_.z));
  // With the default scale amplitude of 1 each jitter factor lies between 0 and 2; a draw of 0.5
  // gives 1.5.
  const Matrix4 m = multiply(multiply(jitterScale, jitterMove), accumulated);

  const Triangle* triangles = source_->GetTriangles();
  const uint32_t count = source_->GetTriangleCount();
  for (uint32_t t = 0; t < count; ++t) {
    Triangle copy = triangles[t];
    for (MeshVertex& v : copy.v) {
      v.Pos = transformCoord(v.Pos, m);
      v.Normal = transformNormal(v.Normal, m);
    }
    Append(copy);
  }
}

Matrix4 RepeatMesh::nextChained(const Matrix4& accumulated) const {
  // One step's scale, rotation and translation are composed onto the accumulated transform each
  // pass, so copy i carries i steps.
  Matrix4 a = multiply(scalingMatrix(stepScale_.x, stepScale_.y, stepScale_.z), accumulated);
  a = multiply(rotationOf(stepRotation_), a);
  return multiply(translationMatrix(stepTranslation_.x, stepTranslation_.y, stepTranslation_.z), a);
}

Matrix4 RepeatMesh::nextAbsolute() {
  // The matrix is rebuilt from the sums, not from the previous one: with a step translation of (1,
  // 0, 0) copy 3 is placed at x = 3, before its jitter.
  position_ = add(position_, stepTranslation_);
  rotation_ = add(rotation_, stepRotation_);
  scale_ = {scale_.x * stepScale_.x, scale_.y * stepScale_.y, scale_.z * stepScale_.z};
  const Matrix4 scaled = scalingMatrix(scale_.x, scale_.y, scale_.z);
  return multiply(multiply(scaled, rotationOf(rotation_)),
                  translationMatrix(position_.x, position_.y, position_.z));
}

void PlanarUvMesh::Build() {
  if (source_ == nullptr) {
    std::fprintf(stderr, "ruvo: PlanarUvMesh built without a source stays empty\n");
    return;
  }
  Reserve(triangleCountWide() + source_->GetTriangleCount());
  const Triangle* triangles = source_->GetTriangles();
  const uint32_t count = source_->GetTriangleCount();
  for (uint32_t t = 0; t < count; ++t) {
    Triangle copy = triangles[t];
    for (MeshVertex& v : copy.v) v.TexCoord = planarCoordinate(v.Pos, v.Normal, scale_);
    Append(copy);
  }
}

}  // namespace ruvo
