/*
 * TextMesh stores text, font and placement settings until Build is called. Build extrudes the
 * text, imports each glyph mesh into this Mesh, and then works only on the triangles it just
 * appended. On those it computes bounds, recolours each triangle and scales it. It then calls
 * Translate, Rotate and Translate to align and place the text.
 */
#include "scene/text_mesh.h"

#include <cstdio>

#include "scene/glyph_outlines.h"
#include "scene/text_extrusion.h"

namespace ruvo {

namespace {

// Indexed by SetFontWeight; only indices 0 to 2 exist.
constexpr int32_t kWeights[] = {400, 700, 900};
// Text comes out of the extrusion a little larger than the other shapes' units want.
constexpr double kTextShrink = 0.78;

// Min and max over all positions; the first vertex of the first triangle starts both.
void bounds(const Triangle* triangles, uint32_t count, Vec3& min, Vec3& max) {
  // The caller must pass at least one triangle; Build returns early when the count is zero.
  min = max = triangles[0].v[0].Pos;
  for (uint32_t t = 0; t < count; ++t) {
    for (const MeshVertex& v : triangles[t].v) {
      const Vec3& p = v.Pos;
      if (p.x <= min.x) min.x = p.x;
      if (p.y <= min.y) min.y = p.y;
      if (p.z <= min.z) min.z = p.z;
      if (p.x >= max.x) max.x = p.x;
      if (p.y >= max.y) max.y = p.y;
      if (p.z >= max.z) max.z = p.z;
    }
  }
}

bool isCapFace(const Triangle& t) {
  // Caps lie in a single z plane (0 or -extrusion), while wall triangles span both planes.
  return t.v[0].Pos.z == t.v[1].Pos.z && t.v[1].Pos.z == t.v[2].Pos.z;
}

}  // namespace

void TextMesh::SetText(const char16_t* text) {
  uint32_t i = 0;
  // At most 255 units are copied, so the terminator lands at index 255 or earlier, inside the
  // 256-unit array.
  for (; i < kMaxTextLength && text[i] != 0; ++i) text_[i] = text[i];
  text_[i] = 0;
}

void TextMesh::SetFontFace(const char* faceName) {
  uint32_t i = 0;
  for (; i < kMaxFaceNameLength && faceName[i] != 0; ++i) font_.faceName[i] = faceName[i];
  font_.faceName[i] = 0;
}

void TextMesh::SetFontWeight(uint32_t index) {
  if (index < 3) font_.weight = kWeights[index];
}

void TextMesh::Build() {
  const FontRequest request = {font_.faceName, font_.weight};
  // Build appends, so triangles from before this call are skipped by starting at `first`.
  const uint32_t first = triangleCountWide();
  for (const IndexedMesh& glyph : extrudeText(request, text_, extrusion_)) {
    ImportIndexedMesh(glyph, true, faceColor_, {0, 0, 0, 0});
  }
  const uint32_t count = triangleCountWide() - first;
  if (count == 0) {
    std::fprintf(stderr, "ruvo: text in \"%s\" yields no triangle; its mesh stays empty\n",
                 font_.faceName);
    return;
  }
  Triangle* triangles = mutableTriangles() + first;
  const float k = static_cast<float>(scale_ * kTextShrink);
  Vec3 min, max;
  bounds(triangles, count, min, max);
  // Moves the lowest y and z to 0. Left alignment leaves x unchanged, centre shifts by half the
  // width and right by the full width; for example, a width of 2 gives -1 for centre.
  Vec3 offset = {0, -min.y, -min.z};
  if (alignment_ == AlignCentre) offset.x = -(max.x - min.x) * 0.5f;
  if (alignment_ == AlignRight) offset.x = -(max.x - min.x);

  for (uint32_t t = 0; t < count; ++t) {
    const Vec4& glow = isCapFace(triangles[t]) ? faceColor_ : sideColor_;
    for (MeshVertex& v : triangles[t].v) {
      v.ColorEmissive = glow;
      v.Pos = scale(v.Pos, k);
    }
  }
  // The offset was measured before scaling, so it is scaled by the same k as the positions.
  Translate(scale(offset, k));
  Rotate(rotation_);
  Translate(position_);
}

}  // namespace ruvo
