// Reads back what writeObj writes (positions with colours, normals, texture coordinates and
// triangular faces), so tests can check the file rather than trust the writer.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/mesh.h"

namespace ruvo::test {

struct ObjContents {
  std::vector<Vec3> positions, colours, normals;
  std::vector<Vec2> texCoords;
  std::vector<int> corners;  // position, texture and normal index per corner, 1-based, in threes
  int emissiveComments = 0;
  bool wellFormed = true;
};

inline ObjContents readObj(const char* path) {
  ObjContents obj;
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    obj.wellFormed = false;
    return obj;
  }
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    Vec3 a{}, c{};
    int p[3], t[3], n[3];
    if (std::strncmp(line, "v ", 2) == 0) {
      obj.wellFormed &=
          std::sscanf(line + 2, "%f %f %f %f %f %f", &a.x, &a.y, &a.z, &c.x, &c.y, &c.z) == 6;
      obj.positions.push_back(a);
      obj.colours.push_back(c);
    } else if (std::strncmp(line, "vn ", 3) == 0) {
      obj.wellFormed &= std::sscanf(line + 3, "%f %f %f", &a.x, &a.y, &a.z) == 3;
      obj.normals.push_back(a);
    } else if (std::strncmp(line, "vt ", 3) == 0) {
      Vec2 uv{};
      obj.wellFormed &= std::sscanf(line + 3, "%f %f", &uv.x, &uv.y) == 2;
      obj.texCoords.push_back(uv);
    } else if (std::strncmp(line, "f ", 2) == 0) {
      obj.wellFormed &= std::sscanf(line + 2, "%d/%d/%d %d/%d/%d %d/%d/%d", &p[0], &t[0], &n[0],
                                    &p[1], &t[1], &n[1], &p[2], &t[2], &n[2]) == 9;
      for (int k = 0; k < 3; ++k) {
        obj.wellFormed &= p[k] == t[k] && p[k] == n[k];
        obj.corners.push_back(p[k]);
      }
    } else if (std::strncmp(line, "# emissive ", 11) == 0) {
      ++obj.emissiveComments;
    } else if (line[0] != '#' && line[0] != '\n') {
      obj.wellFormed = false;
    }
  }
  std::fclose(in);
  return obj;
}

}  // namespace ruvo::test
