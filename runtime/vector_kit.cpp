/*
 * Implements the vector kit in the row-vector convention: a point is transformed as v * M,
 * translation sits in row 3, and multiply(a, b) applies a first. The builders (rotation, view,
 * projection) produce matrices in that layout. transform and its coord and normal forms apply
 * them. projectArray chains world, view and projection, then maps the result into viewport pixels.
 * No function keeps state.
 */
#include "runtime/vector_kit.h"

#include <cmath>

namespace ruvo {

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 subtract(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3& v) { return std::sqrt(dot(v, v)); }

Vec3 normalize(const Vec3& v) {
  const float len = length(v);
  // A zero length would divide by zero; zero is returned instead of NaNs.
  if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
  return scale(v, 1.0f / len);
}

Matrix4 identityMatrix() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Row i of a times column j of b. Since v * (a * b) equals (v * a) * b, a acts first.
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

Matrix4 translationMatrix(float x, float y, float z) {
  Matrix4 r = identityMatrix();
  // A point carries w = 1, so row 3 is added to it. Example: (1, 2, 3) with offset (10, 0, 0)
  // becomes (11, 2, 3).
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix4 scalingMatrix(float x, float y, float z) {
  Matrix4 r = identityMatrix();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Matrix4 rotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = identityMatrix();
  // This gives y' = y*c - z*s and z' = y*s + z*c. Example: at pi/2, (0, 1, 0) goes to (0, 0, 1).
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

Matrix4 rotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = identityMatrix();
  // This gives x' = x*c + z*s and z' = z*c - x*s. Example: at pi/2, (1, 0, 0) goes to (0, 0, -1).
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix4 rotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = identityMatrix();
  // This gives x' = x*c - y*s and y' = x*s + y*c. Example: at pi/2, (1, 0, 0) goes to (0, 1, 0).
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix4 rotationYawPitchRoll(float yaw, float pitch, float roll) {
  // The left factor acts first on a row vector, so roll is applied first and yaw last.
  return multiply(multiply(rotationZ(roll), rotationX(pitch)), rotationY(yaw));
}

bool inverse(const Matrix4& m, Matrix4& out) {
  // Cofactor expansion in double precision, then one division by the determinant.
  double a[16];
  // Flattened row-major: a[4 * row + col].
  for (int i = 0; i < 16; ++i) a[i] = m.m[i / 4][i % 4];
  double inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expansion along the first row, reusing the cofactors already held in inv[0], inv[4], inv[8]
  // and inv[12].
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero is refused; a nearly singular matrix still gives an inverse, with very
  // large entries.
  if (det == 0.0) return false;
  // Narrowed to float only after the division, so the cofactor sums stay in double.
  for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
  return true;
}

// A view matrix from the camera's three axes and position.
static Matrix4 viewFromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& eye) {
  // The columns hold the camera axes, so a point times this matrix gives its coordinates along
  // each axis. The last row subtracts the eye's coordinates, which moves the eye to the origin.
  return {{{x.x, y.x, z.x, 0},
           {x.y, y.y, z.y, 0},
           {x.z, y.z, z.z, 0},
           {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

Matrix4 lookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  // Left-handed: z points from the eye to the target, x = up × z, and y = z × x. y is unit length
  // without normalising, because z and x are perpendicular unit vectors. An up parallel to the
  // view direction makes x zero through normalize.
  const Vec3 z = normalize(subtract(at, eye));
  const Vec3 x = normalize(cross(up, z));
  return viewFromAxes(x, cross(z, x), z, eye);
}

Matrix4 lookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  // Right-handed: z points from the target back to the eye, so the camera looks down -z.
  const Vec3 z = normalize(subtract(eye, at));
  const Vec3 x = normalize(cross(up, z));
  return viewFromAxes(x, cross(z, x), z, eye);
}

Matrix4 perspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  // yScale is cot(fovY / 2). Example: fovY = pi/2 gives 1, and aspect 2 then gives xScale 0.5.
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  // After the divide by w = z, zNear maps to 0 and zFar to 1. Example: near 1, far 11 gives q =
  // 1.1; z = 1 gives (1.1 - 1.1) / 1 = 0, and z = 11 gives (12.1 - 1.1) / 11 = 1.
  const float q = zFar / (zFar - zNear);
  return {{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, q, 1}, {0, 0, -zNear * q, 0}}};
}

Matrix4 perspectiveFovRH(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  // Here w = -z and q is negative: z = -zNear maps to 0 and z = -zFar maps to zFar / zFar = 1.
  const float q = zFar / (zNear - zFar);
  return {{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, q, -1}, {0, 0, zNear * q, 0}}};
}

Matrix4 orthoOffCenterRH(float left, float right, float bottom, float top, float zNear,
                         float zFar) {
  // x from left..right and y from bottom..top map to -1..1. View z maps as (z + zNear) / (zNear -
  // zFar): -zNear goes to 0 and -zFar to 1.
  return {{{2.0f / (right - left), 0, 0, 0},
           {0, 2.0f / (top - bottom), 0, 0},
           {0, 0, 1.0f / (zNear - zFar), 0},
           {(left + right) / (left - right), (top + bottom) / (bottom - top),
            zNear / (zNear - zFar), 1}}};
}

Vec4 transform(const Vec4& v, const Matrix4& m) {
  Vec4 r;
  // Row vector times matrix: component j sums column j of m.
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}

Vec3 transformCoord(const Vec3& v, const Matrix4& m) {
  const Vec4 r = transform({v.x, v.y, v.z, 1.0f}, m);
  // A w of zero leaves x, y and z undivided instead of producing infinities.
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vec3 transformNormal(const Vec3& v, const Matrix4& m) {
  // With w = 0 row 3 drops out, so a translation leaves directions unchanged.
  const Vec4 r = transform({v.x, v.y, v.z, 0.0f}, m);
  return {r.x, r.y, r.z};
}

void projectArray(Vec3* out, const Vec3* in, uint32_t count, const Viewport& viewport,
                  const Matrix4& projection, const Matrix4& view, const Matrix4& world) {
  // Combined once, so each point costs one vector-matrix product: world first, then view, then
  // projection.
  const Matrix4 all = multiply(multiply(world, view), projection);
  const float halfWidth = static_cast<float>(viewport.width) / 2.0f;
  const float halfHeight = static_cast<float>(viewport.height) / 2.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 p = transformCoord(in[i], all);
    // Example: viewport x 0 and width 640 map p.x = -1 to 0 and p.x = 1 to 640. y is flipped
    // because pixel rows run downward, so p.y = 1 lands on viewport.y.
    out[i] = {static_cast<float>(viewport.x) + (1.0f + p.x) * halfWidth,
              static_cast<float>(viewport.y) + (1.0f - p.y) * halfHeight,
              viewport.minZ + p.z * (viewport.maxZ - viewport.minZ)};
  }
}

}  // namespace ruvo
