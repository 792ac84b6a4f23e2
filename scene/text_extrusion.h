// Extruded text: glyph outlines flattened to polygons, filled into front and back caps and
// joined by side walls.
#pragma once

#include <vector>

#include "scene/glyph_outlines.h"
#include "scene/indexed_mesh.h"
#include "scene/polygon_tessellator.h"

namespace ruvo {

// How far a flattened curve may stray from the true outline, in cell heights.
constexpr double kOutlineTolerance = 0.004;

// Flattens each glyph's outline into closed polygons, one list of contours per glyph.
class OutlineFlattener : public GlyphOutlineSink {
 public:
  explicit OutlineFlattener(double tolerance = kOutlineTolerance) : tolerance_(tolerance) {}

  void beginGlyph() override;
  void moveTo(const Vec2& point) override;
  void lineTo(const Vec2& point) override;
  void quadraticTo(const Vec2& control, const Vec2& point) override;
  void cubicTo(const Vec2& control1, const Vec2& control2, const Vec2& point) override;
  void endGlyph() override;

  const std::vector<std::vector<Contour>>& glyphs() const { return glyphs_; }

 private:
  void closeContour();
  void addPoint(double x, double y);

  double tolerance_;
  std::vector<std::vector<Contour>> glyphs_;
  Contour current_;
  Point2 pen_ = {0, 0};
};

// One glyph's solid: the front cap in the plane z = 0 facing +z, the back cap at
// z = -extrusion facing -z, and walls along z with outward normals. Faces wind outward.
IndexedMesh extrudeGlyph(const std::vector<Contour>& contours, float extrusion);

// The solids of every glyph of `text` (one mesh per glyph keeps each within 16-bit indices).
// Empty when no font could be opened or the text has no outline at all.
std::vector<IndexedMesh> extrudeText(const FontRequest& font, const char16_t* text,
                                     float extrusion);

}  // namespace ruvo
