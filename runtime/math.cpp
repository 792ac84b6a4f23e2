#include "runtime/math.h"

#include <cmath>

namespace ruvo {

double cosine(double x) { return std::cos(x); }
double sine(double x) { return std::sin(x); }
double squareRoot(double x) { return std::sqrt(x); }
double arcTangent(double x) { return std::atan2(x, 1.0); }

double power(double a, double b) {
  if (a == 0.0) return a;
  return std::exp2(b * std::log2(a));
}

double remainder(double a, double b) { return std::fmod(a, b); }
double absolute(double x) { return std::fabs(x); }
int32_t absolute(int32_t x) {
  return x < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x;
}

// Both roundings use the current (round-to-nearest-even) mode, then halve with an arithmetic shift.
// The conversion goes through truncateWide so that NaN or a huge value stays defined.
double floorValue(double x) {
  const int64_t doubled = truncateWide(std::nearbyint(2.0 * x - 0.5));
  return static_cast<double>(doubled >> 1);
}

double ceilingValue(double x) {
  const int64_t doubled = truncateWide(std::nearbyint(2.0 * x + 1.49));
  return static_cast<double>(doubled >> 1);
}

float cosineF(float x) { return static_cast<float>(cosine(x)); }
float sineF(float x) { return static_cast<float>(sine(x)); }
float arcTangentF(float x) { return static_cast<float>(arcTangent(x)); }
float floorF(float x) { return static_cast<float>(floorValue(x)); }
float remainderF(float a, float b) { return static_cast<float>(remainder(a, b)); }

int64_t truncateWide(double x) {
  // Out of range and NaN give the "integer indefinite" value, as the hardware conversion does.
  if (!(std::fabs(x) < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

float linstep(float x, float a, float b) {
  const float v = static_cast<float>((static_cast<double>(x) - a) / (static_cast<double>(b) - a));
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

float easeIn(float x) {
  const float angle = static_cast<float>(static_cast<double>(x) * kPiFloat * 0.5);
  return static_cast<float>(1.0 - std::cos(static_cast<double>(angle)));
}

float lerpFloat(float a, float b, float s) {
  return static_cast<float>((1.0 - s) * a + static_cast<double>(s) * b);
}

Vec3 lerpVec3(const Vec3& a, const Vec3& b, float s) {
  return {lerpFloat(a.x, b.x, s), lerpFloat(a.y, b.y, s), lerpFloat(a.z, b.z, s)};
}

int32_t clampInt(int32_t v, int32_t low, int32_t high) {
  const int32_t capped = v < high ? v : high;
  return capped > low ? capped : low;
}

}  // namespace ruvo
