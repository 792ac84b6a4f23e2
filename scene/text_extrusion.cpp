/*
 * Turns glyph outlines into extruded solids. OutlineFlattener receives pen commands from
 * emitTextOutlines and flattens lines and Bézier curves into point lists, keeping each closed
 * contour of at least three points under the glyph opened by the latest beginGlyph. extrudeText
 * then passes each glyph's contours to extrudeGlyph. extrudeGlyph tessellates them, adds a front
 * and a back cap from the fill, and adds a four-vertex wall quad for every boundary edge. Each
 * glyph becomes its own mesh so that its vertex indices fit in 16 bits.
 */
#include "scene/text_extrusion.h"

#include <cmath>
#include <cstdio>

namespace ruvo {

namespace {

// The number of distinct uint16 values, so the highest vertex index a mesh may use is 65535.
constexpr uint32_t kMaxVertices = 65536;
// Neighbouring walls meeting at less than this angle share a normal, so curves look round
// while corners stay sharp.
const double kSmoothCosine = std::cos(35.0 * 3.141592653589793 / 180.0);

Vec3 at(const Point2& p, double z) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z)};
}

uint32_t curveSegments(double deviation, double tolerance) {
  // The segment count comes from the error bound deviation / n^2 <= tolerance and is clamped to
  // 1..64; for example, deviation 0.1 at tolerance 0.004 gives sqrt(25) = 5 segments, and a
  // straight curve (deviation 0) gives one.
  const double n = std::ceil(std::sqrt(deviation / tolerance));
  return n < 1 ? 1u : n > 64 ? 64u : static_cast<uint32_t>(n);
}

double distance(const Point2& a, const Point2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Unit normal on the right of the edge a -> b: outward when the filled side is on the left.
Point2 rightNormal(const Point2& a, const Point2& b) {
  // The length must not be zero; addWalls drops repeated points before computing normals so this
  // never divides by zero there.
  const double length = distance(a, b);
  return {(b.y - a.y) / length, -(b.x - a.x) / length};
}

Vec3 blended(const Point2& own, const Point2& neighbour) {
  // Both normals are unit length, so the dot product is the cosine of the angle between them: at a
  // 90-degree corner it is 0, below cos 35 (about 0.82), so the wall keeps its flat normal; at 20
  // degrees it is about 0.94, so the bisector is used.
  if (own.x * neighbour.x + own.y * neighbour.y < kSmoothCosine) return at(own, 0);
  return normalize(at({own.x + neighbour.x, own.y + neighbour.y}, 0));
}

void addCaps(const PolygonTessellation& fill, float extrusion, IndexedMesh& mesh) {
  // Both caps copy every fill vertex, the front at z = 0 and the back at -extrusion, so triangle t
  // maps to front + t and back + t.
  const uint32_t front = static_cast<uint32_t>(mesh.vertices.size());
  for (const Point2& p : fill.vertices) mesh.vertices.push_back({at(p, 0), {0, 0, 1}});
  const uint32_t back = static_cast<uint32_t>(mesh.vertices.size());
  for (const Point2& p : fill.vertices) mesh.vertices.push_back({at(p, -extrusion), {0, 0, -1}});
  // The i + 2 bound skips an incomplete trailing triangle.
  for (size_t i = 0; i + 2 < fill.triangles.size(); i += 3) {
    const uint32_t* t = &fill.triangles[i];
    // Counter-clockwise in the plane faces +z; the back cap runs the other way round.
    mesh.indices.insert(mesh.indices.end(),
                        {static_cast<uint16_t>(front + t[0]), static_cast<uint16_t>(front + t[1]),
                         static_cast<uint16_t>(front + t[2])});
    // Swapping the second and third index reverses the winding so the back cap faces -z.
    mesh.indices.insert(mesh.indices.end(),
                        {static_cast<uint16_t>(back + t[0]), static_cast<uint16_t>(back + t[2]),
                         static_cast<uint16_t>(back + t[1])});
  }
}

// Every edge gets four vertices of its own, so a sharp corner can carry a different normal on each
// side.
void addWalls(const Contour& loop, float extrusion, IndexedMesh& mesh) {
  // Drop zero-length edges so every edge has a direction.
  Contour points;
  for (const Point2& p : loop) {
    if (points.empty() || distance(points.back(), p) > 0) points.push_back(p);
  }
  while (points.size() > 1 && distance(points.back(), points.front()) == 0) points.pop_back();
  const size_t n = points.size();
  // Fewer than three distinct points enclose no area, so no walls are added.
  if (n < 3) return;
  std::vector<Point2> normals(n);
  for (size_t i = 0; i < n; ++i) normals[i] = rightNormal(points[i], points[(i + 1) % n]);
  for (size_t i = 0; i < n; ++i) {
    const Point2& p = points[i];
    const Point2& q = points[(i + 1) % n];
    // At a shared corner, edge i's end normal and edge i+1's start normal blend the same two
    // normals, so they come out equal when the join is smooth.
    const Vec3 startNormal = blended(normals[i], normals[(i + n - 1) % n]);
    const Vec3 endNormal = blended(normals[i], normals[(i + 1) % n]);
    // The uint16 cast stays within range because extrudeGlyph has already checked verticesNeeded.
    const auto a = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back({at(p, 0), startNormal});
    mesh.vertices.push_back({at(p, -extrusion), startNormal});
    mesh.vertices.push_back({at(q, -extrusion), endNormal});
    mesh.vertices.push_back({at(q, 0), endNormal});
    // (p,0) -> (p,-e) -> (q,-e) winds toward the right normal, which is outward.
    const uint16_t b = a + 1, c = a + 2, d = a + 3;
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
  }
}

// Gives an upper bound: two vertices per fill vertex, plus four per boundary point, which
// deduplication in addWalls can only reduce; for example, 10 fill vertices and one 10-point loop
// need 20 + 40 = 60.
uint64_t verticesNeeded(const PolygonTessellation& fill) {
  uint64_t walls = 0;
  for (const Contour& loop : fill.boundaries) walls += 4 * loop.size();
  return 2 * static_cast<uint64_t>(fill.vertices.size()) + walls;
}

}  // namespace

void OutlineFlattener::beginGlyph() {
  // Clearing current_ drops points left over from a glyph that never reached endGlyph.
  glyphs_.emplace_back();
  current_.clear();
}

void OutlineFlattener::moveTo(const Vec2& point) {
  // A moveTo ends the open contour before the new one starts.
  closeContour();
  addPoint(point.x, point.y);
}

void OutlineFlattener::lineTo(const Vec2& point) { addPoint(point.x, point.y); }

void OutlineFlattener::quadraticTo(const Vec2& control, const Vec2& point) {
  const Point2 p0 = pen_;
  // A quadratic strays from its chords by at most |p0 - 2c + p2| / (4 n^2).
  const double deviation =
      std::hypot(p0.x - 2 * control.x + point.x, p0.y - 2 * control.y + point.y) / 4;
  const uint32_t n = curveSegments(deviation, tolerance_);
  // Sampling starts at t = 1/n because the pen already holds p0; at i = n, u is 0, so the last
  // point is exactly `point`.
  for (uint32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1 - t;
    addPoint(u * u * p0.x + 2 * u * t * control.x + t * t * point.x,
             u * u * p0.y + 2 * u * t * control.y + t * t * point.y);
  }
}

void OutlineFlattener::cubicTo(const Vec2& control1, const Vec2& control2, const Vec2& point) {
  const Point2 p0 = pen_;
  // A cubic strays by at most 3/4 of its largest second difference over n^2.
  const double d1 =
      std::hypot(p0.x - 2 * control1.x + control2.x, p0.y - 2 * control1.y + control2.y);
  const double d2 =
      std::hypot(control1.x - 2 * control2.x + point.x, control1.y - 2 * control2.y + point.y);
  // For example, d1 = 0.2 and d2 = 0.1 give 0.75 * 0.2 = 0.15, which yields ceil(sqrt(37.5)) = 7
  // segments at the default tolerance.
  const uint32_t n = curveSegments(0.75 * std::fmax(d1, d2), tolerance_);
  for (uint32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    addPoint(b0 * p0.x + b1 * control1.x + b2 * control2.x + b3 * point.x,
             b0 * p0.y + b1 * control1.y + b2 * control2.y + b3 * point.y);
  }
}

void OutlineFlattener::endGlyph() { closeContour(); }

void OutlineFlattener::closeContour() {
  // Outlines often repeat the start point at the end; the contour closes by itself.
  while (current_.size() > 1 && distance(current_.back(), current_.front()) == 0) {
    current_.pop_back();
  }
  // A contour is kept only when it has at least three points and a glyph is open; otherwise it is
  // discarded.
  if (current_.size() >= 3 && !glyphs_.empty()) glyphs_.back().push_back(std::move(current_));
  current_.clear();
}

void OutlineFlattener::addPoint(double x, double y) {
  // The pen moves even when the point is a duplicate, so the next curve starts from the true
  // current position.
  pen_ = {x, y};
  if (!current_.empty() && current_.back().x == x && current_.back().y == y) return;
  current_.push_back(pen_);
}

IndexedMesh extrudeGlyph(const std::vector<Contour>& contours, float extrusion) {
  IndexedMesh mesh;
  if (contours.empty()) return mesh;
  PolygonTessellation fill;
  if (!tessellatePolygon(contours, fill)) return mesh;
  // The size check runs before anything is added, so an oversized glyph yields an empty mesh
  // rather than a partial one.
  if (verticesNeeded(fill) > kMaxVertices) {
    std::fprintf(stderr, "ruvo: a glyph needs more vertices than 16-bit indices reach\n");
    return mesh;
  }
  addCaps(fill, extrusion, mesh);
  for (const Contour& loop : fill.boundaries) addWalls(loop, extrusion, mesh);
  return mesh;
}

std::vector<IndexedMesh> extrudeText(const FontRequest& font, const char16_t* text,
                                     float extrusion) {
  OutlineFlattener flattener;
  std::vector<IndexedMesh> glyphs;
  if (!emitTextOutlines(font, text, flattener)) return glyphs;
  for (const std::vector<Contour>& contours : flattener.glyphs()) {
    IndexedMesh glyph = extrudeGlyph(contours, extrusion);
    // Glyphs that yield no faces, such as spaces or glyphs that failed to tessellate, are left
    // out.
    if (glyph.faceCount() > 0) glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

}  // namespace ruvo
