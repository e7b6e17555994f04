// Exact arithmetic the recording formats and the sweeps share: 128-bit
// integers, exact fractions of them, a binary32 as the fraction it is, a
// fraction or a sample's exact value rounded once to the nearest binary32.
//
//   exactFraction(512.5f)             -> 1025 / 2
//   nearestBinary32(1, 3)             -> 0x3EAAAAAB (ties to even, one rounding)
//   nearestBinary32OfDifference({16777217, 1, 0, 0}, {1, 1, 0, 0}) -> 16777216.0f, where
//     nearestBinary32 of each, then subtracting, gives 16777215.0f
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
//   EDF digital 1001 under the scaling {"0","100",0,1000}: {1001 * 100, 1000, 0, 0}
//   BrainVision INT_16 -3 at resolution "0.1":             {-3, 1, 0, -1}
//   BrainVision IEEE_FLOAT_32 1.5f at resolution "1":      {3, 1, -1, 0}
//   a table's text "2.5e-3":                               {25, 1, 0, -4}
// Values outside these bounds are a caller's mistake and abort.
struct ExactValue {
  Int128 numerator = 0;    // any sign, |numerator| < 2^127
  Int128 denominator = 1;  // > 0, < 2^127
  int binaryExponent = 0;  // within +-400
  int decimalExponent = 0; // within +-400
};

// The value rounded once to the nearest binary32, ties to even: +0 for
// zero, infinite beyond the binary32 range, subnormals exact; a negative
// value too small for the least subnormal gives -0.
float nearestBinary32(const ExactValue& value);
// a - b exactly, rounded once as above (+0 when they are equal).  Two
// values of one scaling (one denominator, the same exponents) take a
// quick way; any others are exact too, only slower.
float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b);

}  // namespace vexlan
