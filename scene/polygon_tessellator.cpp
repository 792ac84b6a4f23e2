// The GLU tessellator does the work: it is in Debian's libglu1-mesa and in Windows' glu32.
#include "scene/polygon_tessellator.h"

#ifdef _WIN32
#include <windows.h>
#define RUVO_GLU_CALLBACK CALLBACK
#else
#define RUVO_GLU_CALLBACK
#endif
#include <GL/glu.h>

#include <cstdio>
#include <deque>

namespace ruvo {

namespace {

using GluCallback = void(RUVO_GLU_CALLBACK*)();

// GLU keeps pointers to the coordinates and the user data of every vertex until gluTessEndPolygon,
// so vertices live in a deque that never moves them.
struct TessVertex {
  GLdouble coordinates[3];
  uint32_t index;
};

struct TessState {
  PolygonTessellation* out;
  std::deque<TessVertex> vertices;
  std::vector<uint32_t> pending;  // corners of the primitive being emitted
  bool failed = false;

  TessVertex* add(double x, double y) {
    vertices.push_back({{x, y, 0}, static_cast<uint32_t>(out->vertices.size())});
    out->vertices.push_back({x, y});
    return &vertices.back();
  }
};

void RUVO_GLU_CALLBACK onBegin(GLenum, void* data) {
  static_cast<TessState*>(data)->pending.clear();
}

// Registering an edge-flag callback makes GLU emit plain triangles, never fans or strips.
void RUVO_GLU_CALLBACK onEdgeFlag(GLboolean, void*) {}

void RUVO_GLU_CALLBACK onVertex(void* vertex, void* data) {
  static_cast<TessState*>(data)->pending.push_back(static_cast<TessVertex*>(vertex)->index);
}

void RUVO_GLU_CALLBACK onTriangleEnd(void* data) {
  auto* state = static_cast<TessState*>(data);
  std::vector<uint32_t>& corners = state->pending;
  std::vector<Point2>& points = state->out->vertices;
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    uint32_t a = corners[i], b = corners[i + 1], c = corners[i + 2];
    const double area = (points[b].x - points[a].x) * (points[c].y - points[a].y) -
                        (points[b].y - points[a].y) * (points[c].x - points[a].x);
    if (area < 0) std::swap(b, c);  // the normal fixes the direction; this only makes sure
    state->out->triangles.insert(state->out->triangles.end(), {a, b, c});
  }
}

void RUVO_GLU_CALLBACK onLoopEnd(void* data) {
  auto* state = static_cast<TessState*>(data);
  Contour loop;
  for (uint32_t index : state->pending) loop.push_back(state->out->vertices[index]);
  state->out->boundaries.push_back(std::move(loop));
}

void RUVO_GLU_CALLBACK onCombine(GLdouble coordinates[3], void* [4], GLfloat[4], void** result,
                                 void* data) {
  *result = static_cast<TessState*>(data)->add(coordinates[0], coordinates[1]);
}

void RUVO_GLU_CALLBACK onError(GLenum error, void* data) {
  static_cast<TessState*>(data)->failed = true;
  std::fprintf(stderr, "ruvo: polygon tessellation failed (GLU error %u)\n", error);
}

// One pass over the contours: triangles, or with `boundaryOnly` the boundary loops.
bool runPass(const std::vector<Contour>& contours, bool boundaryOnly, PolygonTessellation& out) {
  GLUtesselator* tess = gluNewTess();
  if (tess == nullptr) return false;
  TessState state{&out, {}, {}};
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, boundaryOnly ? GL_TRUE : GL_FALSE);
  gluTessNormal(tess, 0, 0, 1);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<GluCallback>(onBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<GluCallback>(onVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA,
                  reinterpret_cast<GluCallback>(boundaryOnly ? onLoopEnd : onTriangleEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<GluCallback>(onCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<GluCallback>(onError));
  if (!boundaryOnly) {
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<GluCallback>(onEdgeFlag));
  }
  gluTessBeginPolygon(tess, &state);
  for (const Contour& contour : contours) {
    if (contour.size() < 3) continue;
    gluTessBeginContour(tess);
    for (const Point2& p : contour) {
      TessVertex* v = state.add(p.x, p.y);
      gluTessVertex(tess, v->coordinates, v);
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return !state.failed;
}

}  // namespace

bool tessellatePolygon(const std::vector<Contour>& contours, PolygonTessellation& out) {
  // Boundary loops first, in a scratch result: their vertices are not the triangles'.
  PolygonTessellation loops;
  const bool loopsMade = runPass(contours, true, loops);
  out.boundaries = std::move(loops.boundaries);
  return runPass(contours, false, out) && loopsMade;
}

}  // namespace ruvo
