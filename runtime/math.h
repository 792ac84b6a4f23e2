// The numeric library: elementary functions, truncation, interpolation and clamping.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"

namespace ruvo {

constexpr float kPiFloat = 3.1415927f;

double cosine(double x);
double sine(double x);
double squareRoot(double x);
double arcTangent(double x);           // atan2(x, 1)
double power(double a, double b);      // 2^(b*log2 a); power(0, b) is 0
double remainder(double a, double b);  // sign of a
double absolute(double x);
int32_t absolute(int32_t x);
// Nearest integer of 2x - 0.5, shifted right by one: valid for |x| < 2^30.
double floorValue(double x);
// Nearest integer of 2x + 1.49, shifted right by one: anything less than 0.005 above an integer
// gives that integer.
double ceilingValue(double x);

float cosineF(float x);
float sineF(float x);
float arcTangentF(float x);
float floorF(float x);
float remainderF(float a, float b);

// Float-to-integer truncation toward zero. The full result is 64-bit; callers keep the low bits.
int64_t truncateWide(double x);
inline int32_t truncateInt(double x) { return static_cast<int32_t>(truncateWide(x)); }
inline uint8_t truncateByte(double x) { return static_cast<uint8_t>(truncateWide(x)); }

float linstep(float x, float a, float b);
float easeIn(float x);
float lerpFloat(float a, float b, float s);
Vec3 lerpVec3(const Vec3& a, const Vec3& b, float s);
int32_t clampInt(int32_t v, int32_t low, int32_t high);

}  // namespace ruvo
