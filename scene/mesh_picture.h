// A small software rasteriser for looking at built meshes without a GPU: flat-shaded triangles
// with a depth buffer, turned into a picture (`ruvo-capture mesh` writes it as a PNG). A debugging
// aid, not part of the show's drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/vector_kit.h"
#include "scene/mesh.h"

namespace ruvo {

struct PictureView {
  uint32_t width = 960;
  uint32_t height = 540;
  Vec3 eye = {0, 0, 3};
  Vec3 target = {0, 0, 0};
  float fieldOfView = 0.9f;  // vertical, radians
  // Drops triangles that run counter-clockwise on screen, as the show's rasterizer does, so a
  // face wound the wrong way shows up as a hole.
  bool cullCounterClockwise = true;
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom
};

// Lit colour plus glow, lit by a light from over the viewer's shoulder.
Picture renderMeshPicture(const Mesh& mesh, const PictureView& view);

}  // namespace ruvo
