// The modifier kinds: meshes made from other meshes' triangles when their Build runs.
//
// Sources are borrowed, never owned, and must be built before the modifier that reads them.
// Build runs once per object; it appends to what the object holds.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"
#include "scene/mesh.h"

namespace ruvo {

// One placed copy of a source: scaled, rotated about X, Y, Z, then moved.
class TransformMesh : public Mesh {
 public:
  void SetSource(const Mesh* source) { source_ = source; }
  void SetPosition(const Vec3& position) { position_ = position; }
  void SetRotation(const Vec3& rotation) { rotation_ = rotation; }
  void SetScale(const Vec3& scale) { scale_ = scale; }
  void Build();

  const Mesh* source() const { return source_; }

 private:
  const Mesh* source_ = nullptr;
  Vec3 position_ = {0, 0, 0};
  Vec3 rotation_ = {0, 0, 0};
  Vec3 scale_ = {1, 1, 1};
};

// Up to 64 children concatenated in the order added, then placed like a TransformMesh.
class GroupMesh : public Mesh {
 public:
  static constexpr uint32_t kMaxChildren = 64;

  // False, and nothing stored, for a null child or one past the 64 slots.
  bool Add(const Mesh* child);
  void SetPosition(const Vec3& position) { position_ = position; }
  void SetRotation(const Vec3& rotation) { rotation_ = rotation; }
  void SetScale(const Vec3& scale) { scale_ = scale; }
  void Build();

  uint32_t childCount() const { return childCount_; }
  const Mesh* child(uint32_t index) const {
    return index < childCount_ ? children_[index] : nullptr;
  }

 private:
  uint32_t childCount_ = 0;
  const Mesh* children_[kMaxChildren] = {};
  Vec3 position_ = {0, 0, 0};
  Vec3 rotation_ = {0, 0, 0};
  Vec3 scale_ = {1, 1, 1};
};

// A run of copies along a stepped transform, each with its own random jitter. Every build
// re-seeds the process-wide generator with 0 and draws six values per emitted copy, so the
// result, and the generator's state afterwards, are the same in every run.
class RepeatMesh : public Mesh {
 public:
  // Chained (false): each step is taken in the frame of the copy before. Absolute (true): the
  // steps are summed and copy i is placed by i steps taken at once.
  void SetAbsolute(bool absolute) { absolute_ = absolute ? 1u : 0u; }
  // Copies 0 .. count - 1 are stepped through; those below `first` are not emitted. False, and
  // the range unchanged, when first > count.
  bool SetRange(uint32_t first, uint32_t count);
  void SetSource(const Mesh* source) { source_ = source; }
  void SetStep(const Vec3& translation) { stepTranslation_ = translation; }
  void SetStepRotation(const Vec3& rotation) { stepRotation_ = rotation; }
  void SetOffsetJitter(const Vec3& amplitude) { offsetJitter_ = amplitude; }
  void SetScaleJitter(const Vec3& amplitude) { scaleJitter_ = amplitude; }
  void Build();

  const Mesh* source() const { return source_; }
  uint32_t first() const { return first_; }
  uint32_t count() const { return count_; }

 private:
  Matrix4 nextChained(const Matrix4& accumulated) const;
  Matrix4 nextAbsolute();
  void emitCopy(const Matrix4& accumulated);

  uint32_t absolute_ = 0;
  uint32_t first_ = 0;
  uint32_t count_ = 2;
  const Mesh* source_ = nullptr;
  Vec3 stepTranslation_ = {0, 0, 0};
  Vec3 stepRotation_ = {0, 0, 0};
  Vec3 stepScale_ = {1, 1, 1};
  Vec3 offsetJitter_ = {0, 0, 0};
  Vec3 scaleJitter_ = {1, 1, 1};
  // Running sums of the absolute mode.
  Vec3 position_ = {0, 0, 0};
  Vec3 rotation_ = {0, 0, 0};
  Vec3 scale_ = {1, 1, 1};
};

// Texture coordinates from positions projected along each vertex's dominant normal axis.
class PlanarUvMesh : public Mesh {
 public:
  void SetSource(const Mesh* source) { source_ = source; }
  void SetScale(const Vec3& scale) { scale_ = scale; }
  void Build();

  const Mesh* source() const { return source_; }

 private:
  const Mesh* source_ = nullptr;
  Vec3 scale_ = {1, 1, 1};
};

}  // namespace ruvo
