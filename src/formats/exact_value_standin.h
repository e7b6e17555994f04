// Until the exact values of samples land in support/exact_arithmetic.h: the
// same interface, exact for the BrainVision values whose fraction fits in
// 128 bits (every resolution of a few digits).  Removed on that merge.
//   nearestBinary32(ExactValue{-3, 1, 0, -1}) -> -0.3f
#pragma once

#include "support/exact_arithmetic.h"

namespace vexlan {

namespace standin {
inline Fraction fractionOf(const ExactValue& value) {
  Fraction f{value.numerator, value.denominator};
  for (int e = value.binaryExponent; e > 0; --e) f.numerator *= 2;
  for (int e = value.binaryExponent; e < 0; ++e) f.denominator *= 2;
  for (int e = value.decimalExponent; e > 0; --e) f.numerator *= 10;
  for (int e = value.decimalExponent; e < 0; ++e) f.denominator *= 10;
  return f;
}
}  // namespace standin

inline float nearestBinary32(const ExactValue& value) {
  const Fraction f = standin::fractionOf(value);
  return nearestBinary32(f.numerator, f.denominator);
}

namespace standin {
inline float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b) {
  const Fraction x = standin::fractionOf(a), y = standin::fractionOf(b);
  return nearestBinary32(x.numerator * y.denominator - y.numerator * x.denominator, x.denominator * y.denominator);
}
}  // namespace standin

}  // namespace vexlan
