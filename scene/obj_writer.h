// Wavefront OBJ output of a mesh, for looking at built scenes in other tools.
#pragma once

#include <cstdio>

#include "scene/mesh.h"

namespace ruvo {

// Writes every triangle as its own three vertices ("v x y z r g b", the diffuse colour plus the
// emissive one where it glows), its normals ("vn") and texture coordinates ("vt"), and faces
// "f a/a/a b/b/b c/c/c" in drawing order. Emissive colours also go in "# emissive" comments.
// Reads the full triangle count, not the 16-bit one. Returns false on a write error.
bool writeObj(const Mesh& mesh, std::FILE* out);
bool writeObjFile(const Mesh& mesh, const char* path);

}  // namespace ruvo
