/*
 * Builds text meshes through TextMesh's setters and checks where they land, how alignment and
 * rotation move them, which colours caps and walls get, that letter holes stay open, how faces
 * wind, what empty text gives, how missing fonts fall back and how the setters cut long input. The
 * last two tests reach below TextMesh: extrudeText must give one closed, outward-wound solid per
 * character, and OutlineFlattener must turn a quadratic curve into a contour within its tolerance.
 * Every test relies on the named fonts or their fallbacks being installed.
 */
#include "scene/text_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "scene/mesh_test_support.h"
#include "scene/text_extrusion.h"

namespace ruvo {
namespace {

using test::Bounds;
using test::boundsOf;

// Face and side colours differ in every channel but alpha, so a swapped colour fails the checks.
constexpr Vec4 kFace = {1, 0.5f, 0, 1};
constexpr Vec4 kSide = {0, 0.25f, 1, 1};

// Defaults for build; each test overrides fields by designated initialiser.
struct TextSetup {
  const char16_t* text = u"W";
  const char* face = "Arial Black";
  uint32_t weightIndex = 2;
  float scale = 0.5f;
  float extrusion = 0.2f;
  uint32_t alignment = AlignLeft;
};

// Build comes last so it sees every setting made before it.
void build(TextMesh& mesh, const TextSetup& setup) {
  mesh.SetText(setup.text);
  mesh.SetFontFace(setup.face);
  mesh.SetFontWeight(setup.weightIndex);
  mesh.SetScale(setup.scale);
  mesh.SetExtrusion(setup.extrusion);
  mesh.SetFaceColor(kFace);
  mesh.SetSideColor(kSide);
  mesh.SetAlignment(setup.alignment);
  mesh.Build();
}

TEST(TextMeshPlacement, SitsOnYZeroWithItsDepthFromZZero) {
  TextMesh mesh;
  build(mesh, {.text = u"gW", .scale = 0.5f, .extrusion = 0.2f});
  ASSERT_GT(mesh.GetTriangleCount(), 0);
  const Bounds b = boundsOf(mesh);
  EXPECT_FLOAT_EQ(b.min.y, 0);  // the descender of g, lifted to the line
  EXPECT_FLOAT_EQ(b.min.z, 0);
  // Depth runs from z = 0 to 0.5 × 0.78 × 0.2 = 0.078 for this scale and extrusion.
  EXPECT_NEAR(b.max.z, 0.5f * 0.78f * 0.2f, 1e-6f);
  // Left alignment keeps the glyph's own side bearing: no glyph starts left of the pen.
  EXPECT_GE(b.min.x, 0);
  EXPECT_LT(b.min.x, 0.05f);
}

TEST(TextMeshPlacement, CentreAndRightAlignmentShiftByHalfAndAllOfTheWidth) {
  Bounds bounds[3];
  // Alignment values 0, 1 and 2 index the bounds array directly.
  for (uint32_t alignment : {0u, 1u, 2u}) {
    TextMesh mesh;
    build(mesh, {.text = u"Wide", .alignment = alignment});
    bounds[alignment] = boundsOf(mesh);
  }
  const float left = bounds[0].min.x;  // where the text starts, k * its own left bearing
  const float width = bounds[0].size().x;
  EXPECT_GT(width, 0.5f);
  // Centred text has its middle, and right-aligned text its end, where left-aligned text begins;
  // the width never changes.
  EXPECT_NEAR(bounds[1].centre().x, left, 1e-6f);
  EXPECT_NEAR(bounds[2].max.x, left, 1e-6f);
  for (const Bounds& b : bounds) EXPECT_NEAR(b.size().x, width, 1e-6f);
}

TEST(TextMeshPlacement, RotatesAboutTheLineOriginThenMoves) {
  TextMesh plain, turned;
  build(plain, {});
  // Both meshes use the same defaults; only the turned one gets a quarter turn about Z and a move
  // of 5 along X, both set before Build.
  turned.SetRotation({0, 0, 1.57079632679f});
  turned.SetPosition({5, 0, 0});
  build(turned, {});
  const Bounds a = boundsOf(plain);
  const Bounds b = boundsOf(turned);
  // A quarter turn about Z takes x to y and y to -x.
  EXPECT_NEAR(b.min.y, a.min.x, 1e-5f);
  // The rotation is applied before the move: the old lowest x becomes the new lowest y, and the
  // old lowest y becomes the new highest x, 5 - min.y.
  EXPECT_NEAR(b.max.x, 5 - a.min.y, 1e-5f);
}

TEST(TextMeshColours, CapsGlowInTheFaceColourAndWallsInTheSideColour) {
  TextMesh mesh;
  build(mesh, {.text = u"\u8A9E", .face = "Microsoft JhengHei", .weightIndex = 0});
  uint32_t caps = 0, walls = 0;
  for (uint32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const Triangle& tri = mesh.GetTriangles()[t];
    // A triangle with all three corners at one depth is a cap; any other is a wall.
    const bool flat = tri.v[0].Pos.z == tri.v[1].Pos.z && tri.v[1].Pos.z == tri.v[2].Pos.z;
    (flat ? caps : walls) += 1;
    for (const MeshVertex& v : tri.v) {
      // Diffuse is always the face colour; only emissive tells caps from walls.
      EXPECT_VEC4_EQ(v.ColorDiffuse, kFace);
      EXPECT_VEC4_EQ(v.ColorEmissive, flat ? kFace : kSide);
    }
  }
  EXPECT_GT(caps, 0u);
  EXPECT_GT(walls, 0u);
}

// Whether any front-cap triangle covers the point (x, y).
bool frontCapCovers(const Mesh& mesh, float x, float y) {
  // Compares exactly against the front depth, so only triangles lying flat at the very front
  // count.
  const float front = boundsOf(mesh).max.z;
  for (uint32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const MeshVertex* v = mesh.GetTriangles()[t].v;
    if (v[0].Pos.z != front || v[1].Pos.z != front || v[2].Pos.z != front) continue;
    float d[3];
    for (int k = 0; k < 3; ++k) {
      const Vec3& a = v[k].Pos;
      const Vec3& b = v[(k + 1) % 3].Pos;
      d[k] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    // The three edge functions share a sign only when the point is inside the triangle, whichever
    // way it winds; a point on an edge counts as covered.
    if ((d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0)) {
      return true;
    }
  }
  return false;
}

TEST(TextMeshShape, HolesStayOpen) {
  TextMesh ring;
  build(ring, {.text = u"O", .face = "Segoe UI", .weightIndex = 0});
  const Bounds b = boundsOf(ring);
  EXPECT_FALSE(frontCapCovers(ring, b.centre().x, b.centre().y));
  // The ring itself, a little inside the left edge, is filled.
  EXPECT_TRUE(frontCapCovers(ring, b.min.x + 0.02f * b.size().x, b.centre().y));
}

TEST(TextMeshShape, FacesAreFlippedAgainstTheirOutwardNormals) {
  TextMesh mesh;
  build(mesh, {});
  for (uint32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const Triangle& tri = mesh.GetTriangles()[t];
    const Vec3 winding = test::windingNormal(tri);
    if (length(winding) < 1e-9f) continue;
    // Degenerate triangles have no winding direction and are skipped above.
    EXPECT_LT(dot(winding, tri.v[0].Normal), 0) << t;
  }
}

TEST(TextMeshBuild, TextWithoutOutlinesLeavesTheMeshEmpty) {
  for (const char16_t* text : {u"", u"   "}) {
    TextMesh mesh;
    build(mesh, {.text = text});
    EXPECT_EQ(mesh.GetTriangleCount(), 0);
    // An empty mesh reports no triangles and a null triangle pointer.
    EXPECT_EQ(mesh.GetTriangles(), nullptr);
  }
}

TEST(TextMeshBuild, UnknownFacesAndMissingCharactersFallBackToInstalledFonts) {
  const TextSetup setups[] = {{.text = u"W", .face = "No Such Face 123"},
                              {.text = u"\u8A9E", .face = "Arial", .weightIndex = 0}};
  for (const TextSetup& setup : setups) {
    TextMesh mesh;
    build(mesh, setup);
    EXPECT_GT(mesh.GetTriangleCount(), 0) << setup.face;
  }
}

TEST(TextMeshSetters, CutOverlongTextAndFaceNamesAndMapWeights) {
  TextMesh mesh;
  const std::u16string longText(300, u'x');
  mesh.SetText(longText.c_str());
  // Text is cut to its first 255 characters and the face name to 31, while the height stays 50.
  EXPECT_EQ(std::u16string(mesh.text()), longText.substr(0, 255));
  mesh.SetFontFace("An Extraordinarily Long Font Face Name");
  EXPECT_STREQ(mesh.font().faceName, "An Extraordinarily Long Font Fa");
  EXPECT_EQ(mesh.font().height, 50);
  const int32_t weights[] = {400, 700, 900};
  // Weight indices 0, 1 and 2 map to 400, 700 and 900; index 3 is clamped to 900.
  for (uint32_t i = 0; i < 3; ++i) {
    mesh.SetFontWeight(i);
    EXPECT_EQ(mesh.font().weight, weights[i]);
  }
  mesh.SetFontWeight(3);
  EXPECT_EQ(mesh.font().weight, 900);
}

// Each glyph solid is closed: every edge, keyed by its corner positions, is used once in each
// direction, and every face winds toward its corners' outward normals.
TEST(TextExtrusion, GlyphSolidsAreClosedAndWoundOutward) {
  const std::vector<IndexedMesh> glyphs =
      extrudeText({"Microsoft JhengHei", 700}, u"\u8A9E\u5DDDW\u25E0", 0.2f);
  ASSERT_EQ(glyphs.size(), 4u);
  for (const IndexedMesh& glyph : glyphs) {
    std::map<std::tuple<float, float, float>, int> corners;
    auto id = [&](uint16_t index) {
      const Vec3 p = glyph.vertices[index].position;
      return corners.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(corners.size()))
          .first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (uint32_t f = 0; f < glyph.faceCount(); ++f) {
      const uint16_t* i = &glyph.indices[3 * f];
      const Vec3 a = glyph.vertices[i[0]].position;
      const Vec3 winding = cross(subtract(glyph.vertices[i[1]].position, a),
                                 subtract(glyph.vertices[i[2]].position, a));
      if (length(winding) > 1e-10f) {
        for (int k = 0; k < 3; ++k) EXPECT_GT(dot(winding, glyph.vertices[i[k]].normal), 0);
      }
      for (int k = 0; k < 3; ++k) ++edges[{id(i[k]), id(i[(k + 1) % 3])}];
    }
    size_t unpaired = 0;
    for (const auto& [edge, uses] : edges) {
      // An edge counts as unpaired if it is used more than once or its reverse is not used exactly
      // once.
      if (uses != 1 || edges.count({edge.second, edge.first}) != 1) ++unpaired;
    }
    EXPECT_EQ(unpaired, 0u);
  }
}

TEST(OutlineFlattening, CurvesStayWithinToleranceAndContoursCloseThemselves) {
  // Tolerance 0.001 bounds how far any chord may stray from the curve.
  OutlineFlattener flattener(0.001);
  flattener.beginGlyph();
  flattener.moveTo({0, 0});
  // Control point (1, 2) from (0, 0) to (2, 0) traces y = x(2 - x), peaking at (1, 1).
  flattener.quadraticTo({1, 2}, {2, 0});
  flattener.lineTo({0, 0});  // repeats the start: dropped
  flattener.endGlyph();
  ASSERT_EQ(flattener.glyphs().size(), 1u);
  ASSERT_EQ(flattener.glyphs()[0].size(), 1u);
  const Contour& c = flattener.glyphs()[0][0];
  EXPECT_GT(c.size(), 8u);
  // The closing point is not stored, so the contour does not end on its start.
  EXPECT_NE(c.back().x, 0.0);
  // Every point lies on the parabola through (0, 0), (1, 1) and (2, 0): y = x (2 - x).
  for (const Point2& p : c) EXPECT_NEAR(p.y, p.x * (2 - p.x), 1e-12);
  // Chords stray from the curve by no more than the tolerance.
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    const double mx = (c[i].x + c[i + 1].x) / 2;
    // Only the vertical gap at each chord's midpoint is measured.
    EXPECT_LE(std::fabs((c[i].y + c[i + 1].y) / 2 - mx * (2 - mx)), 0.001 + 1e-12);
  }
}

}  // namespace
}  // namespace ruvo
