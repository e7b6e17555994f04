// Exact arithmetic the recording formats and the sweeps share: 128-bit
// integers, exact fractions of them, a binary32 as the fraction it is, and
// a fraction rounded once to the nearest binary32.
//
//   exactFraction(512.5f)             -> 1025 / 2
//   nearestBinary32(1, 3)             -> 0x3EAAAAAB (ties to even, one rounding)
//   ceilingQuotient(7, 2)             -> 4
#pragma once

#include <cstdint>

namespace vexlan {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// A time in seconds or a rate in Hz as an exact fraction (denominator > 0).
struct Fraction {
  Int128 numerator = 0;
  Int128 denominator = 1;
};

// A binary32 as the exact fraction it is, in lowest terms: its 24-bit
// significand over a power of two (or times one).  Zero or a magnitude of
// 2^-100 and more, below 2^100, so that both terms fit.
Fraction exactFraction(float value);

// ceil(numerator / denominator) for numerator >= 0, denominator > 0.
inline Int128 ceilingQuotient(Int128 numerator, Int128 denominator) {
  return (numerator + denominator - 1) / denominator;
}

// numerator / denominator rounded to the nearest binary32, ties to even;
// +0 for zero, infinite beyond the binary32 range.  denominator > 0 and
// below 2^100, so that the shifts stay in range.
float nearestBinary32(Int128 numerator, Int128 denominator);

// A number exactly as a recording stores it:
//   numerator / denominator * 2^binaryExponent * 10^decimalExponent
struct ExactValue {
  Int128 numerator = 0;
  Int128 denominator = 1;
  int binaryExponent = 0;
  int decimalExponent = 0;
};
// a - b exactly, rounded once.  (Stand-in: equal denominators and exponents.)
float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b);

}  // namespace vexlan
