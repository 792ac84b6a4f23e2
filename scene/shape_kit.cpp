/*
 * Builds indexed triangle meshes with 16-bit indices for a box, a sphere, a torus and a cylinder
 * whose two ends may differ in radius. Each shape checks its counts, has fitsIndices confirm that
 * the vertices stay within index reach, then pushes all vertices into a ShapeBuilder before adding
 * the faces that refer to them by returned index. The mesh is moved out at the end. Too few
 * slices, stacks, sides or rings, or too many vertices, give an empty mesh, and the vertex
 * overflow is also reported on stderr.
 */
#include "scene/shape_kit.h"

#include <cstdio>

#include "runtime/math.h"

namespace ruvo {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Indices 0 to 65535 are the most a uint16_t can hold.
constexpr uint32_t kMaxVertices = 65536;

class ShapeBuilder {
 public:
  // Only reserves capacity, so a wrong count costs reallocation but not correctness.
  explicit ShapeBuilder(uint32_t vertexCount, uint32_t faceCount) {
    mesh_.vertices.reserve(vertexCount);
    mesh_.indices.reserve(faceCount * 3);
  }

  // Normalizing here lets callers pass unnormalized normals, such as the cylinder's leaning (cos,
  // sin, slope).
  uint32_t vertex(const Vec3& position, const Vec3& normal) {
    mesh_.vertices.push_back({position, normalize(normal)});
    return static_cast<uint32_t>(mesh_.vertices.size() - 1);
  }
  // Callers pass the corners in the order that winds the face outward.
  void face(uint32_t a, uint32_t b, uint32_t c) {
    // The narrowing is exact only because every shape checks its vertex count first; the box's 24
    // always fit.
    mesh_.indices.push_back(static_cast<uint16_t>(a));
    mesh_.indices.push_back(static_cast<uint16_t>(b));
    mesh_.indices.push_back(static_cast<uint16_t>(c));
  }
  // Corners a, b, c, d counter-clockwise seen from outside.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Splitting along the diagonal a-c keeps both triangles in the quad's winding.
    face(a, b, c);
    face(a, c, d);
  }
  // Moves the mesh out, so the builder is spent after one call.
  IndexedMesh take() { return std::move(mesh_); }

 private:
  IndexedMesh mesh_;
};

// Takes a 64-bit count, so callers can multiply 32-bit counts without wrapping.
bool fitsIndices(uint64_t vertexCount, const char* shape) {
  if (vertexCount <= kMaxVertices) return true;
  std::fprintf(stderr, "ruvo: %s needs %llu vertices, more than 16-bit indices reach\n", shape,
               static_cast<unsigned long long>(vertexCount));
  return false;
}

Vec3 point(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// With u x v = normal, the corners (-1,-1), (1,-1), (1,1), (-1,1) run counter-clockwise seen from
// outside. For +X, u = Y, v = Z and Y x Z = X. Scaling per axis by half puts the face at plus or
// minus half.
void boxFace(ShapeBuilder& b, const Vec3& normal, const Vec3& u, const Vec3& v, const Vec3& half) {
  // Corner = normal * half + su * u * half + sv * v * half, with u x v = normal.
  auto corner = [&](float su, float sv) {
    return Vec3{(normal.x + su * u.x + sv * v.x) * half.x,
                (normal.y + su * u.y + sv * v.y) * half.y,
                (normal.z + su * u.z + sv * v.z) * half.z};
  };
  const uint32_t a = b.vertex(corner(-1, -1), normal);
  const uint32_t c = b.vertex(corner(1, -1), normal);
  const uint32_t d = b.vertex(corner(1, 1), normal);
  const uint32_t e = b.vertex(corner(-1, 1), normal);
  b.quad(a, c, d, e);
}

}  // namespace

IndexedMesh createBox(float width, float height, float depth) {
  // Corners are not shared between faces, so each face keeps its own flat normal: 6 x 4 vertices
  // and 12 triangles.
  ShapeBuilder b(24, 12);
  const Vec3 half = {width * 0.5f, height * 0.5f, depth * 0.5f};
  boxFace(b, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, half);
  boxFace(b, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, half);
  boxFace(b, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, half);
  boxFace(b, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, half);
  boxFace(b, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, half);
  boxFace(b, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, half);
  return b.take();
}

IndexedMesh createSphere(float radius, uint32_t slices, uint32_t stacks) {
  if (slices < 3 || stacks < 2) return {};
  // For example, 8 slices and 4 stacks give 8 x 3 = 24 ring vertices, plus 2 poles.
  const uint64_t ringVertices = static_cast<uint64_t>(slices) * (stacks - 1);
  if (!fitsIndices(ringVertices + 2, "sphere")) return {};
  ShapeBuilder b(static_cast<uint32_t>(ringVertices + 2), 2 * slices * (stacks - 1));

  // The top pole is index 0, so ring vertices start at index 1.
  const uint32_t top = b.vertex({0, 0, radius}, {0, 0, 1});
  for (uint32_t stack = 1; stack < stacks; ++stack) {
    // The polar angle is measured from +Z, and stacks 1 to stacks-1 leave the poles out.
    const double polar = kPi * stack / stacks;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const double azimuth = kTwoPi * slice / slices;
      const Vec3 n =
          point(sine(polar) * cosine(azimuth), sine(polar) * sine(azimuth), cosine(polar));
      b.vertex(scale(n, radius), n);
    }
  }
  const uint32_t bottom = b.vertex({0, 0, -radius}, {0, 0, -1});

  // slice % slices closes each ring: with 8 slices, ring(1, 8) gives index 1, the same as ring(1,
  // 0).
  auto ring = [&](uint32_t stack, uint32_t slice) {
    return 1 + (stack - 1) * slices + slice % slices;
  };
  for (uint32_t slice = 0; slice < slices; ++slice) {
    b.face(top, ring(1, slice), ring(1, slice + 1));
    for (uint32_t stack = 1; stack + 1 < stacks; ++stack) {
      b.quad(ring(stack, slice), ring(stack + 1, slice), ring(stack + 1, slice + 1),
             ring(stack, slice + 1));
    }
    // The corners are reversed from the top fan so the bottom fan winds outward toward -Z.
    b.face(bottom, ring(stacks - 1, slice + 1), ring(stacks - 1, slice));
  }
  return b.take();
}

IndexedMesh createTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings) {
  if (sides < 3 || rings < 3) return {};
  if (!fitsIndices(static_cast<uint64_t>(sides) * rings, "torus")) return {};
  ShapeBuilder b(sides * rings, 2 * sides * rings);
  for (uint32_t ring = 0; ring < rings; ++ring) {
    const double around = kTwoPi * ring / rings;
    const double c = cosine(around);
    const double s = sine(around);
    for (uint32_t side = 0; side < sides; ++side) {
      const double tube = kTwoPi * side / sides;
      const double radial = cosine(tube);
      const double axial = sine(tube);
      // outerRadius is the distance from the Z axis to the tube's centre, and innerRadius is the
      // tube's radius. Tube angle 0 is the outermost point.
      const double distance = outerRadius + innerRadius * radial;
      b.vertex(point(distance * c, distance * s, innerRadius * axial),
               point(radial * c, radial * s, axial));
    }
  }
  // Wrapping both ring and side joins the last ring to the first without duplicate seam vertices.
  auto at = [&](uint32_t ring, uint32_t side) { return (ring % rings) * sides + side % sides; };
  for (uint32_t ring = 0; ring < rings; ++ring) {
    for (uint32_t side = 0; side < sides; ++side) {
      b.quad(at(ring, side), at(ring + 1, side), at(ring + 1, side + 1), at(ring, side + 1));
    }
  }
  return b.take();
}

IndexedMesh createCylinder(float radius1, float radius2, float length, uint32_t slices,
                           uint32_t stacks) {
  if (slices < 3 || stacks < 1) return {};
  // Example: 8 slices and 1 stack give 16 side vertices, plus 2 caps of 1 centre and 8 rim
  // vertices each, 34 in all.
  const uint64_t sideVertices = static_cast<uint64_t>(slices) * (stacks + 1);
  if (!fitsIndices(sideVertices + 2 * (slices + 1), "cylinder")) return {};
  ShapeBuilder b(static_cast<uint32_t>(sideVertices + 2 * (slices + 1)),
                 2 * slices * stacks + 2 * slices);
  const double half = length * 0.5;
  // The side's normal leans along Z by the radius change over the length.
  const double slope = length != 0.0f ? (static_cast<double>(radius1) - radius2) / length : 0.0;

  for (uint32_t stack = 0; stack <= stacks; ++stack) {
    const double t = static_cast<double>(stack) / stacks;
    const double radius = radius1 + (static_cast<double>(radius2) - radius1) * t;
    const double z = -half + length * t;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const double azimuth = kTwoPi * slice / slices;
      b.vertex(point(radius * cosine(azimuth), radius * sine(azimuth), z),
               point(cosine(azimuth), sine(azimuth), slope));
    }
  }
  auto side = [&](uint32_t stack, uint32_t slice) { return stack * slices + slice % slices; };
  for (uint32_t stack = 0; stack < stacks; ++stack) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      b.quad(side(stack, slice), side(stack, slice + 1), side(stack + 1, slice + 1),
             side(stack + 1, slice));
    }
  }

  // Each cap gets its own rim vertices with an axial normal, so the edge stays sharp. Its rim runs
  // from centre+1 to centre+slices.
  auto cap = [&](double z, double radius, float normalZ) {
    const uint32_t centre = b.vertex(point(0, 0, z), {0, 0, normalZ});
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const double azimuth = kTwoPi * slice / slices;
      b.vertex(point(radius * cosine(azimuth), radius * sine(azimuth), z), {0, 0, normalZ});
    }
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const uint32_t a = centre + 1 + slice;
      const uint32_t next = centre + 1 + (slice + 1) % slices;
      // The winding flips with the cap's direction so each cap faces away from the body.
      if (normalZ > 0) {
        b.face(centre, a, next);
      } else {
        b.face(centre, next, a);
      }
    }
  };
  // radius1 belongs to the -Z end and radius2 to the +Z end, matching the side rings.
  cap(-half, radius1, -1.0f);
  cap(half, radius2, 1.0f);
  return b.take();
}

}  // namespace ruvo
