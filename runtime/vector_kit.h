// Vectors and row-major 4x4 matrices used with row vectors (v * M), so A * B applies A first.
// Matrices go to shaders exactly as they are here and are applied there as mul(matrix, vector).
#pragma once

#include <cstdint>

namespace ruvo {

struct Vec2 {
  float x, y;
};

struct Vec3 {
  float x, y, z;
};

struct Vec4 {
  float x, y, z, w;
};

struct Matrix4 {
  float m[4][4];
};

struct Viewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

Vec3 add(const Vec3& a, const Vec3& b);
Vec3 subtract(const Vec3& a, const Vec3& b);
Vec3 scale(const Vec3& v, float s);
float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& v);
Vec3 normalize(const Vec3& v);  // the zero vector stays zero

Matrix4 identityMatrix();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);  // a * b: a is applied first
Matrix4 translationMatrix(float x, float y, float z);
Matrix4 scalingMatrix(float x, float y, float z);
Matrix4 rotationX(float angle);
Matrix4 rotationY(float angle);
Matrix4 rotationZ(float angle);
// Roll about Z, then pitch about X, then yaw about Y.
Matrix4 rotationYawPitchRoll(float yaw, float pitch, float roll);
// Inverse; returns false and leaves `out` untouched when the matrix is singular.
bool inverse(const Matrix4& m, Matrix4& out);
Matrix4 lookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix4 lookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix4 perspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix4 perspectiveFovRH(float fovY, float aspect, float zNear, float zFar);
Matrix4 orthoOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar);

Vec4 transform(const Vec4& v, const Matrix4& m);
// (x, y, z, 1) * m, divided by the resulting w.
Vec3 transformCoord(const Vec3& v, const Matrix4& m);
// (x, y, z, 0) * m: the upper 3x3 only.
Vec3 transformNormal(const Vec3& v, const Matrix4& m);
// Object space through world, view and projection into the viewport (pixel origin top left):
// x' = vx + (1 + x) * w / 2, y' = vy + (1 - y) * h / 2, z' = minZ + z * (maxZ - minZ).
void projectArray(Vec3* out, const Vec3* in, uint32_t count, const Viewport& viewport,
                  const Matrix4& projection, const Matrix4& view, const Matrix4& world);

}  // namespace ruvo
