// The shape kit's output: shared vertices and a face list, the form the primitive and text
// generators produce before a Mesh imports them as a flat triangle list.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/vector_kit.h"

namespace ruvo {

struct ShapeVertex {
  Vec3 position;
  Vec3 normal;  // unit length
};

static_assert(sizeof(ShapeVertex) == 24);

// Faces are three 16-bit indices each, wound so that (b - a) x (c - a) points out of the shape
// (clockwise seen from outside in a left-handed view).
struct IndexedMesh {
  std::vector<ShapeVertex> vertices;
  std::vector<uint16_t> indices;

  uint32_t faceCount() const { return static_cast<uint32_t>(indices.size() / 3); }
};

}  // namespace ruvo
