// Until the exact values of samples land in support/exact_arithmetic.h: the
// same interface, exact where the value's fraction fits in 128 bits (every
// resolution of a few digits), through long double beyond.  Removed on
// that merge.
//   nearestBinary32(ExactValue{-3, 1, 0, -1}) -> -0.3f
#pragma once

#include <cmath>

#include "support/exact_arithmetic.h"

namespace vexlan {
namespace standin {

// False where a term would pass 2^100.
inline bool fractionOf(const ExactValue& value, Fraction& f) {
  constexpr Int128 kLimit = Int128{1} << 100;
  f = {value.numerator, value.denominator};
  const auto times = [&](Int128& term, int factor, int count) {
    for (; count > 0; --count) {
      term *= factor;
      if (term >= kLimit || term <= -kLimit) return false;
    }
    return true;
  };
  return times(f.numerator, 2, value.binaryExponent) && times(f.denominator, 2, -value.binaryExponent) &&
         times(f.numerator, 10, value.decimalExponent) && times(f.denominator, 10, -value.decimalExponent);
}

inline long double approximate(const ExactValue& value) {
  return static_cast<long double>(value.numerator) / static_cast<long double>(value.denominator) *
         std::ldexp(1.0L, value.binaryExponent) * std::pow(10.0L, value.decimalExponent);
}

inline float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b) {
  constexpr Int128 kHalf = Int128{1} << 62;  // cross products stay below 2^125
  const auto small = [&](const Fraction& f) { return f.numerator < kHalf && -f.numerator < kHalf && f.denominator < kHalf; };
  Fraction x, y;
  if (fractionOf(a, x) && fractionOf(b, y) && small(x) && small(y))
    return nearestBinary32(x.numerator * y.denominator - y.numerator * x.denominator, x.denominator * y.denominator);
  return static_cast<float>(approximate(a) - approximate(b)) + 0.0f;
}

}  // namespace standin

inline float nearestBinary32(const ExactValue& value) {
  Fraction f;
  if (standin::fractionOf(value, f)) return nearestBinary32(f.numerator, f.denominator);
  return static_cast<float>(standin::approximate(value)) + 0.0f;
}

}  // namespace vexlan
