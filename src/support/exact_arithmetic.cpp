// Exact arithmetic: fractions of 128-bit integers and their binary32.
//
//   exactFraction(0.1f)     -> 13421773 / 134217728
//   nearestBinary32(-7, 2)  -> -3.5f
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/exact_arithmetic.h"

namespace vexlan {

Fraction exactFraction(float value) {
  constexpr int kSingleDigits = 24;
  int exponent = 0;
  const float fraction = std::frexp(value, &exponent);
  const auto significand = static_cast<Int128>(std::ldexp(fraction, kSingleDigits));
  exponent -= kSingleDigits;
  if (exponent >= 0) return {significand << exponent, 1};
  Fraction exact{significand, Int128{1} << -exponent};
  while (exact.denominator > 1 && exact.numerator % 2 == 0) {  // in lowest terms
    exact.numerator /= 2;
    exact.denominator /= 2;
  }
  return exact;
}

namespace {

// binary32: 24 significant bits, the smallest subnormal 2^-149.
constexpr int kSignificandBits = 24;
constexpr int kSmallestExponent = -149;

int bitLength(UInt128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  const auto low = static_cast<std::uint64_t>(value);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// The quotient in the extended format is within 2^-64 of the exact one
// (both operands below 2^63 convert exactly); rounding it once more is the
// nearest binary32 unless it lies that close to a halfway point between two
// binary32 values, which is then decided exactly.  False: decide exactly.
bool nearestBinary32Quickly(Int128 numerator, Int128 denominator, float& result) {
  constexpr Int128 kExactInExtended = Int128{1} << 63;
  if constexpr (std::numeric_limits<long double>::digits < 64) return false;
  if (numerator >= kExactInExtended || -numerator >= kExactInExtended || denominator >= kExactInExtended) {
    return false;
  }
  const long double quotient = static_cast<long double>(numerator) / static_cast<long double>(denominator);
  const float rounded = static_cast<float>(quotient);
  if (!std::isfinite(rounded) || std::fabs(quotient) < FLT_MIN) return false;
  // Halfway points on both sides; sums of two binary32 values are exact here.
  const long double below = (static_cast<long double>(rounded) + std::nextafterf(rounded, -INFINITY)) / 2;
  const long double above = (static_cast<long double>(rounded) + std::nextafterf(rounded, INFINITY)) / 2;
  const long double margin = std::fabs(quotient) * 0x1p-62L;
  if (std::fabs(quotient - below) <= margin || std::fabs(quotient - above) <= margin) return false;
  result = rounded;
  return true;
}

}  // namespace

float nearestBinary32(Int128 numerator, Int128 denominator) {
  if (numerator == 0) return 0.0f;
  if (float quick = 0.0f; nearestBinary32Quickly(numerator, denominator, quick)) return quick;
  const bool negative = numerator < 0;
  const UInt128 magnitude = negative ? -static_cast<UInt128>(numerator) : static_cast<UInt128>(numerator);
  const UInt128 divisor = static_cast<UInt128>(denominator);
  // An exponent that puts the quotient in [2^23, 2^25), then one less if it
  // reached 2^24, but never below the subnormals' quantum.
  int exponent = bitLength(magnitude) - bitLength(divisor) - kSignificandBits;
  const auto scaledQuotient = [&](int e, UInt128& remainder, UInt128& by) {
    const UInt128 top = e < 0 ? magnitude << -e : magnitude;
    by = e > 0 ? divisor << e : divisor;
    remainder = top % by;
    return top / by;
  };
  UInt128 remainder = 0, by = 1;
  exponent = std::max(exponent, kSmallestExponent);
  UInt128 quotient = scaledQuotient(exponent, remainder, by);
  if (quotient >= (UInt128{1} << kSignificandBits)) {
    ++exponent;
    quotient = scaledQuotient(exponent, remainder, by);
  }
  if (2 * remainder > by || (2 * remainder == by && quotient % 2 != 0)) ++quotient;
  if (quotient >= (UInt128{1} << kSignificandBits)) {
    quotient >>= 1;  // 2^24 rounded up: exactly 2^23 one step higher
    ++exponent;
  }
  const long double value = std::ldexp(static_cast<long double>(quotient), exponent);
  if (value > FLT_MAX) return negative ? -INFINITY : INFINITY;
  const float stored = static_cast<float>(value);  // exact: 24 bits at most, in range
  return negative ? -stored : stored;
}


float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b) {
  Int128 scale = 1;
  for (int k = 0; k < -a.decimalExponent; ++k) scale *= 10;
  return nearestBinary32(a.numerator - b.numerator, a.denominator * scale);
}

}  // namespace vexlan
