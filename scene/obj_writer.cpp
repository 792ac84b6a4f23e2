/*
 * Writes a mesh as OBJ text with no shared vertices: each triangle emits its three vertices and
 * its own face, so indices grow by three per triangle.
 */
#include "scene/obj_writer.h"

#include <algorithm>

namespace ruvo {

namespace {

// The colour a viewer should see: what is lit, brightened by what glows (by its weight).
Vec3 shownColour(const MeshVertex& v) {
  const float glow = v.ColorEmissive.w;
  return {std::min(1.0f, v.ColorDiffuse.x + v.ColorEmissive.x * glow),
          std::min(1.0f, v.ColorDiffuse.y + v.ColorEmissive.y * glow),
          std::min(1.0f, v.ColorDiffuse.z + v.ColorEmissive.z * glow)};
}

}  // namespace

bool writeObj(const Mesh& mesh, std::FILE* out) {
  const Triangle* triangles = mesh.GetTriangles();
  const uint32_t count = mesh.triangleCountWide();
  std::fprintf(out, "# ruvo mesh: %u triangles, vertex colours are diffuse plus glow\n", count);
  for (uint32_t t = 0; t < count; ++t) {
    const Vec4& e = triangles[t].v[0].ColorEmissive;
    // Only the first corner's emissive colour is noted, once per glowing triangle.
    if (e.w != 0) std::fprintf(out, "# emissive %g %g %g %g\n", e.x, e.y, e.z, e.w);
    for (const MeshVertex& v : triangles[t].v) {
      const Vec3 c = shownColour(v);
      std::fprintf(out, "v %.6g %.6g %.6g %.4g %.4g %.4g\n", v.Pos.x, v.Pos.y, v.Pos.z, c.x, c.y,
                   c.z);
      std::fprintf(out, "vn %.6g %.6g %.6g\n", v.Normal.x, v.Normal.y, v.Normal.z);
      std::fprintf(out, "vt %.6g %.6g\n", v.TexCoord.x, v.TexCoord.y);
    }
    // OBJ indices start at 1: triangle 0 uses 1, 2, 3 and triangle 5 uses 16, 17, 18; 64-bit so 3t
    // + 3 cannot wrap.
    const unsigned long long a = 3ull * t + 1;
    std::fprintf(out, "f %llu/%llu/%llu %llu/%llu/%llu %llu/%llu/%llu\n", a, a, a, a + 1, a + 1,
                 a + 1, a + 2, a + 2, a + 2);
  }
  // The stream's error flag covers every fprintf above.
  return std::ferror(out) == 0;
}

bool writeObjFile(const Mesh& mesh, const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  const bool written = writeObj(mesh, out);
  // Closes even after a failed write; a failing close, which flushes, also returns false.
  return std::fclose(out) == 0 && written;
}

}  // namespace ruvo
