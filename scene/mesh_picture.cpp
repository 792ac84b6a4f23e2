/*
 * Draws a mesh on the CPU: each triangle's corners go through a look-at view and a perspective
 * projection into pixels, triangles with a corner under kNear in w are skipped, and the rest are
 * flat-shaded and filled by edge tests into a picture guarded by a depth buffer.
 */
#include "scene/mesh_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruvo {

namespace {

// Both the projection's near plane and the w below which a corner counts as behind the eye.
constexpr float kNear = 0.02f;

struct ScreenPoint {
  float x, y, depth;
};

bool project(const Vec3& p, const Matrix4& viewProjection, const PictureView& view,
             ScreenPoint& out) {
  const Vec4 clip = transform({p.x, p.y, p.z, 1}, viewProjection);
  if (clip.w < kNear) return false;  // behind the eye: the whole triangle is skipped
  // Clip space to pixels: x from -1..1 to 0..width, y flipped so row 0 is the top; with width 960,
  // x = 0 lands at 480.
  out = {(clip.x / clip.w + 1) * 0.5f * view.width, (1 - clip.y / clip.w) * 0.5f * view.height,
         clip.z / clip.w};
  return true;
}

// Twice the signed area of a, b and the point; its sign tells which side of the edge a-b the point
// is on.
float edge(const ScreenPoint& a, const ScreenPoint& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

Vec3 shade(const Triangle& t, const Vec3& toLight) {
  const Vec3 n = normalize(add(add(t.v[0].Normal, t.v[1].Normal), t.v[2].Normal));
  // A face normal from the summed vertex normals; fabs lights both sides alike, from 0.3 edge-on
  // to 1.0 facing the light. Colours come from the first corner only.
  const float light = 0.3f + 0.7f * std::fabs(dot(n, toLight));
  const MeshVertex& v = t.v[0];
  const float glow = v.ColorEmissive.w;
  return {std::min(1.0f, v.ColorDiffuse.x * light + v.ColorEmissive.x * glow),
          std::min(1.0f, v.ColorDiffuse.y * light + v.ColorEmissive.y * glow),
          std::min(1.0f, v.ColorDiffuse.z * light + v.ColorEmissive.z * glow)};
}

class Rasteriser {
 public:
  explicit Rasteriser(const PictureView& view)
      : view_(view),
        depth_(static_cast<size_t>(view.width) * view.height, std::numeric_limits<float>::max()) {
    picture_.width = view.width;
    picture_.height = view.height;
    picture_.rgb.assign(depth_.size() * 3, 24);  // a dark grey background
  }

  void fill(const ScreenPoint (&p)[3], const Vec3& colour) {
    const float area = edge(p[0], p[1], p[2].x, p[2].y);
    // y grows downwards here, so a clockwise triangle on screen has a positive area.
    if (area == 0 || (view_.cullCounterClockwise && area < 0)) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
    const int x1 = std::min(static_cast<int>(view_.width) - 1,
                            static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
    const int y1 = std::min(static_cast<int>(view_.height) - 1,
                            static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        // Dividing by the signed area keeps the weights positive inside either winding, so with
        // culling off both windings fill.
        const float w0 = edge(p[1], p[2], px, py) / area;
        const float w1 = edge(p[2], p[0], px, py) / area;
        const float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        plot(x, y, w0 * p[0].depth + w1 * p[1].depth + w2 * p[2].depth, colour);
      }
    }
  }

  Picture take() { return std::move(picture_); }

 private:
  void plot(int x, int y, float depth, const Vec3& colour) {
    const size_t at = static_cast<size_t>(y) * view_.width + x;
    if (depth >= depth_[at]) return;
    depth_[at] = depth;
    picture_.rgb[3 * at] = static_cast<uint8_t>(colour.x * 255 + 0.5f);
    picture_.rgb[3 * at + 1] = static_cast<uint8_t>(colour.y * 255 + 0.5f);
    picture_.rgb[3 * at + 2] = static_cast<uint8_t>(colour.z * 255 + 0.5f);
  }

  PictureView view_;
  std::vector<float> depth_;
  Picture picture_;
};

}  // namespace

Picture renderMeshPicture(const Mesh& mesh, const PictureView& view) {
  const Matrix4 viewMatrix = lookAtRH(view.eye, view.target, {0, 1, 0});
  const Matrix4 projection = perspectiveFovRH(
      view.fieldOfView, static_cast<float>(view.width) / view.height, kNear, 100.0f);
  const Matrix4 viewProjection = multiply(viewMatrix, projection);
  // Direction from the target to a point 1 along X and 2 along Y from the eye.
  const Vec3 toLight = normalize(subtract(add(view.eye, {1, 2, 0}), view.target));
  Rasteriser rasteriser(view);
  const Triangle* triangles = mesh.GetTriangles();
  // The full 32-bit count; an empty mesh gives 0, so the null triangle pointer is never read.
  for (uint32_t t = 0; t < mesh.triangleCountWide(); ++t) {
    ScreenPoint p[3];
    bool visible = true;
    for (int k = 0; k < 3; ++k)
      visible = visible && project(triangles[t].v[k].Pos, viewProjection, view, p[k]);
    if (visible) rasteriser.fill(p, shade(triangles[t], toLight));
  }
  return rasteriser.take();
}

}  // namespace ruvo
