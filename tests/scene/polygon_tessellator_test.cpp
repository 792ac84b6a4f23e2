/*
 * Tests tessellatePolygon with shoelace areas. Each parameterised case checks that the triangles
 * cover the area the odd fill rule gives, that every triangle runs counter-clockwise, and that the
 * returned boundary loops have the expected signed areas, with holes negative. A last test feeds a
 * two-point contour alongside a square.
 */
#include "scene/polygon_tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ruvo {
namespace {

// Corners go counter-clockwise when y points up; reversing them gives the same square clockwise.
Contour square(double x0, double y0, double size, bool clockwise = false) {
  Contour c = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
  if (clockwise) std::reverse(c.begin(), c.end());
  return c;
}

double signedArea(const Contour& loop) {
  double area = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const Point2& a = loop[i];
    const Point2& b = loop[(i + 1) % loop.size()];
    // Shoelace sum: positive for a counter-clockwise loop, so square(0, 0, 2) gives 8 / 2 = 4 and
    // its clockwise form -4.
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

// Each group of three indices in triangles names one triangle's corners in vertices; the result is
// the sum of their signed areas.
double filledArea(const PolygonTessellation& t, bool& allCounterClockwise) {
  double total = 0;
  allCounterClockwise = true;
  for (size_t i = 0; i < t.triangles.size(); i += 3) {
    const double a = signedArea({t.vertices[t.triangles[i]], t.vertices[t.triangles[i + 1]],
                                 t.vertices[t.triangles[i + 2]]});
    allCounterClockwise = allCounterClockwise && a >= 0;  // slivers of zero area may occur
    total += a;
  }
  return total;
}

struct FillCase {
  const char* name;
  std::vector<Contour> contours;
  double area;
  // Sorted ascending so they can be compared with the computed loops after sorting, e.g. a hole of
  // -4 before an outline of 16.
  std::vector<double> loopAreas;  // signed, sorted: holes run clockwise
};

class PolygonFill : public testing::TestWithParam<FillCase> {};

TEST_P(PolygonFill, FollowsTheOddRuleWithFilledSideLeftOfEveryLoop) {
  const FillCase& c = GetParam();
  PolygonTessellation t;
  ASSERT_TRUE(tessellatePolygon(c.contours, t));
  bool counterClockwise = false;
  EXPECT_NEAR(filledArea(t, counterClockwise), c.area, 1e-9);
  EXPECT_TRUE(counterClockwise);
  std::vector<double> loops;
  for (const Contour& loop : t.boundaries) loops.push_back(signedArea(loop));
  // Sorting makes the check independent of the order in which boundaries are returned.
  std::sort(loops.begin(), loops.end());
  ASSERT_EQ(loops.size(), c.loopAreas.size());
  for (size_t i = 0; i < loops.size(); ++i) EXPECT_NEAR(loops[i], c.loopAreas[i], 1e-9);
}

// Areas: a 4 x 4 square with a 2 x 2 hole leaves 16 - 4 = 12; two overlapping 2 x 2 squares leave
// 4 + 4 - 2 * 1 = 6, split into two L shapes of 3 each.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonFill,
    testing::Values(
        FillCase{"square", {square(0, 0, 2)}, 4, {4}},
        FillCase{"clockwise_square", {square(0, 0, 2, true)}, 4, {4}},
        // The hole runs the same way as the outline: only the odd rule makes it a hole.
        FillCase{"hole_same_direction", {square(0, 0, 4), square(1, 1, 2)}, 12, {-4, 16}},
        FillCase{"hole_opposite_direction", {square(0, 0, 4), square(1, 1, 2, true)}, 12, {-4, 16}},
        // Overlapping squares: the shared unit square is crossed twice and stays empty,
        // leaving two L shapes that touch at two corners.
        FillCase{"overlap", {square(0, 0, 2), square(1, 1, 2)}, 6, {3, 3}},
        FillCase{"two_apart", {square(0, 0, 1), square(5, 0, 1)}, 2, {1, 1}}),
    [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(PolygonFill, IgnoresContoursOfFewerThanThreePoints) {
  PolygonTessellation t;
  ASSERT_TRUE(tessellatePolygon({{{0, 0}, {1, 1}}, square(0, 0, 1)}, t));
  bool counterClockwise = false;
  // The two-point contour adds nothing, leaving only the unit square's area of 1.
  EXPECT_NEAR(filledArea(t, counterClockwise), 1, 1e-12);
}

}  // namespace
}  // namespace ruvo
