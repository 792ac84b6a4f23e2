// Sine and cosine in double precision for per-sample loops: a reduction by multiples of pi/2 and
// one odd polynomial, inline and without calls or branches, so that loops over arrays vectorise.
//
// Within |x| < kFastTrigLimit the error is a few units in the last place of the result (relative
// to the result, also near its zeros); a zero result is +0, also for sin(-0). Outside, and for
// infinities and NaN, the runtime's sine and cosine answer.
//
// The values depend only on IEEE double arithmetic in round-to-nearest: every operation is a
// plain multiply or add of doubles, so the bits are the same on every platform with SSE2 doubles
// (x86-64, and i686 built with -msse2 -mfpmath=sse). A build for a processor with fused
// multiply-adds must compile its includers with -ffp-contract=off, as ruvo_devices does.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/math.h"

namespace ruvo {

// Below this magnitude the reduction's products are exact (the multiple of pi/2 stays < 2^26).
constexpr double kFastTrigLimit = 1.0e8;

namespace fast_trig_detail {

// pi/2 as the sum of three 27-bit parts and a remainder: a multiple m < 2^26 of each part is
// exact, so x - m pi/2 keeps its accuracy even when it cancels almost everything.
constexpr double kHalfPi1 = 0x1.921fb54p+0;
constexpr double kHalfPi2 = 0x1.10b461p-30;
constexpr double kHalfPi3 = 0x1.a62633p-58;
constexpr double kHalfPi4 = 0x1.45c06e0e68948p-86;
constexpr double kInversePi = 0x1.45f306dc9c883p-2;
// Adding 1.5 * 2^52 rounds a value below 2^51 to an integer, which then sits in the low bits.
constexpr double kRoundingShift = 0x1.8p52;

// Taylor coefficients (-1)^k / (2k+1)!; the first omitted term is below 1.3e-18 on |r| <= pi/2.
constexpr double kSine3 = -0x1.5555555555555p-3;
constexpr double kSine5 = 0x1.1111111111111p-7;
constexpr double kSine7 = -0x1.a01a01a01a01ap-13;
constexpr double kSine9 = 0x1.71de3a556c734p-19;
constexpr double kSine11 = -0x1.ae64567f544e4p-26;
constexpr double kSine13 = 0x1.6124613a86d09p-33;
constexpr double kSine15 = -0x1.ae7f3e733b81fp-41;
constexpr double kSine17 = 0x1.952c77030ad4ap-49;
constexpr double kSine19 = -0x1.2f49b46814157p-57;
constexpr double kSine21 = 0x1.71b8ef6dcf572p-66;

// sin(r) for |r| <= pi/2 (and a little beyond, where the rounding of x / pi is a tie).
inline double sineOfReduced(double r) {
  const double r2 = r * r;
  double p = kSine21;
  p = p * r2 + kSine19;
  p = p * r2 + kSine17;
  p = p * r2 + kSine15;
  p = p * r2 + kSine13;
  p = p * r2 + kSine11;
  p = p * r2 + kSine9;
  p = p * r2 + kSine7;
  p = p * r2 + kSine5;
  p = p * r2 + kSine3;
  return r + r * (r2 * p);
}

// x - m pi/2 for an integer m with |m| < 2^26.
inline double subtractHalfPis(double x, double m) {
  return (((x - m * kHalfPi1) - m * kHalfPi2) - m * kHalfPi3) - m * kHalfPi4;
}

// v with its sign flipped when the integer held in `shifted` (see kRoundingShift) is odd.
inline double flipIfOdd(double v, double shifted) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^
                               (std::bit_cast<uint64_t>(shifted) << 63));
}

}  // namespace fast_trig_detail

// sin(x) for |x| < kFastTrigLimit: with n the nearest integer to x / pi,
// sin(x) = (-1)^n sin(x - n pi).
inline double fastSineInRange(double x) {
  using namespace fast_trig_detail;
  const double shifted = x * kInversePi + kRoundingShift;
  const double n = shifted - kRoundingShift;
  return flipIfOdd(sineOfReduced(subtractHalfPis(x, n + n)), shifted);
}

// cos(x) for |x| < kFastTrigLimit: cos(x) = sin(x + pi/2), so with n the nearest integer to
// x / pi + 1/2, cos(x) = (-1)^n sin(x - (2n - 1) pi/2). The reduced argument is formed from x
// itself, so near the zeros of the cosine it keeps its full relative accuracy.
inline double fastCosineInRange(double x) {
  using namespace fast_trig_detail;
  const double shifted = (x * kInversePi + 0.5) + kRoundingShift;
  const double n = shifted - kRoundingShift;
  return flipIfOdd(sineOfReduced(subtractHalfPis(x, (n + n) - 1.0)), shifted);
}

inline double fastSine(double x) {
  return std::fabs(x) < kFastTrigLimit ? fastSineInRange(x) : sine(x);
}

inline double fastCosine(double x) {
  return std::fabs(x) < kFastTrigLimit ? fastCosineInRange(x) : cosine(x);
}

}  // namespace ruvo
