// Filled 2D polygons with holes: contours in, triangles and boundary loops out.
//
// Fill follows the odd rule: a point is inside when a ray from it crosses the contours an odd
// number of times, so nested contours cut holes whatever their direction. Self-intersections and
// overlaps are resolved, with new vertices where edges cross.
#pragma once

#include <cstdint>
#include <vector>

namespace ruvo {

struct Point2 {
  double x, y;
};

using Contour = std::vector<Point2>;  // closed implicitly, last point back to the first

struct PolygonTessellation {
  std::vector<Point2> vertices;
  std::vector<uint32_t> triangles;  // three indices each, counter-clockwise (y up)
  // The edges between filled and empty, as closed loops with the filled side on their left.
  std::vector<Contour> boundaries;
};

// False when the tessellator reports an error; `out` then holds whatever was made before it.
bool tessellatePolygon(const std::vector<Contour>& contours, PolygonTessellation& out);

}  // namespace ruvo
