// Box, sphere, torus and cylinder as indexed meshes centred on the origin.
//
// Faces are wound with (b - a) x (c - a) pointing outward, normals are unit length. A request
// the kit cannot make (too few segments, more than 65536 vertices) gives an empty mesh.
#pragma once

#include <cstdint>

#include "scene/indexed_mesh.h"

namespace ruvo {

// A closed box with flat faces, extents width, height, depth along X, Y, Z.
IndexedMesh createBox(float width, float height, float depth);
// Poles on the Z axis; `slices` around Z, `stacks` from pole to pole.
IndexedMesh createSphere(float radius, uint32_t slices, uint32_t stacks);
// A ring around the Z axis: the tube of radius `innerRadius` circles the axis at distance
// `outerRadius`. `sides` segments around the tube, `rings` around the axis.
IndexedMesh createTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings);
// Along Z from -length/2 (radius1) to +length/2 (radius2), with both ends closed.
IndexedMesh createCylinder(float radius1, float radius2, float length, uint32_t slices,
                           uint32_t stacks);

}  // namespace ruvo
