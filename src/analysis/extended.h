// The extended format of the analysis: every result between two stores has a
// 64-bit significand, rounded to nearest even, and every store rounds that
// result once more, to binary32.  `Extended` is x87 long double where the
// compiler has it, and the integer form SoftExtended everywhere else, so that
// every machine stores the same bits.
//
//   float(Extended(1.0f) + Extended(0x1p-24f))      -> 1.0f: the exact sum is a
//                                                      tie at 24 bits, even wins
//   Extended(0x1p40f) + Extended(0x1p-24f)          -> 0x1p40: the exact sum
//                                                      needs 65 bits, a tie at
//                                                      64, even wins
//   Extended(1.0f) / Extended(3)                    -> 0xAAAAAAAAAAAAAAAB * 2^-65
//                                                      (the rest, 2/3 of the
//                                                      last place, rounds up)
//   float(Extended(0x1p-75f) * Extended(0x1p-75f))  -> +0: 2^-150 is half the
//                                                      smallest subnormal
//   float(Extended(0x1.fffffep127f) + Extended(0x1p103f))
//                                                   -> +infinity: half a last
//                                                      place above the largest
//                                                      binary32, even is 2^128
//   std::int32_t(Extended(125.0f) * Extended(0.3f)) -> 37 (exact product
//                                                      37.5000014901, truncated)
//
// Only what the analysis does is here: +, -, *, / and < on finite values,
// conversion from binary32 and from a 32-bit integer (both exact), and the
// two ways back (rounding to binary32, truncation to a 32-bit integer).  The
// operands all come from binary32 values, so no result comes near the ends
// of the exponent range of either form.
//
// Building with VEXLAN_SOFT_EXTENDED defined selects SoftExtended also where
// long double would do, so that both forms can be compared on one machine.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

#include "support/exact_arithmetic.h"

static_assert(std::numeric_limits<float>::is_iec559 && FLT_MANT_DIG == 24,
              "stored reals are IEEE 754 binary32");

namespace vexlan {

// sign * significand * 2^exponent, the significand either 0 or with its top
// bit (2^63) set.  All arithmetic is on 64- and 128-bit integers.
class SoftExtended {
 public:
  // Uninitialised, as a long double would be: arrays of quotients cost
  // nothing until they are written.
  SoftExtended() = default;

  explicit SoftExtended(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biasedExponent = (bits >> 23) & 0xFFu;
    const std::uint64_t fraction = bits & 0x7FFFFFu;
    negative_ = (bits >> 31) != 0;
    if (biasedExponent != 0) {
      significand_ = (fraction | 0x800000u) << 40;
      exponent_ = static_cast<std::int32_t>(biasedExponent) - 190;
    } else if (fraction != 0) {  // subnormal: fraction * 2^-149
      const int shift = std::countl_zero(fraction);
      significand_ = fraction << shift;
      exponent_ = -149 - shift;
    } else {
      significand_ = 0;
      exponent_ = 0;
    }
  }

  explicit SoftExtended(std::int32_t value) {
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                  : static_cast<std::uint64_t>(value);
    negative_ = value < 0;
    if (magnitude == 0) {
      significand_ = 0;
      exponent_ = 0;
      return;
    }
    const int shift = std::countl_zero(magnitude);
    significand_ = magnitude << shift;
    exponent_ = -shift;
  }

  // Rounded to nearest even at 24 bits, or less where the result is
  // subnormal; infinite where the rounded magnitude reaches 2^128.
  explicit operator float() const {
    const std::uint32_t sign = negative_ ? 0x80000000u : 0u;
    if (significand_ == 0) return std::bit_cast<float>(sign);
    // The value lies in [2^e, 2^(e+1)).
    const std::int64_t e = static_cast<std::int64_t>(exponent_) + 63;
    if (e > 127) return std::bit_cast<float>(sign | 0x7F800000u);
    // Bits dropped below the binary32 significand: 40, more when subnormal.
    const std::int64_t dropped = e >= -126 ? 40 : 40 + (-126 - e);
    if (dropped > 64) return std::bit_cast<float>(sign);  // below 2^-150
    const std::uint64_t kept = dropped == 64 ? 0 : significand_ >> dropped;
    const std::uint64_t rest = dropped == 64 ? significand_ : significand_ << (64 - dropped);
    const std::uint64_t half = std::uint64_t{1} << 63;
    const std::uint64_t rounded = kept + (static_cast<std::uint64_t>(rest > half) |
                                          (static_cast<std::uint64_t>(rest == half) & kept & 1));
    // A normal significand still holds its leading bit: adding it to the
    // exponent field minus one carries a rounding up to 2^24 into the field.
    std::uint64_t bits =
        e >= -126 ? (static_cast<std::uint64_t>(e + 126) << 23) + rounded : rounded;
    if (bits >= 0x7F800000u) bits = 0x7F800000u;
    return std::bit_cast<float>(sign | static_cast<std::uint32_t>(bits));
  }

  // Truncated toward zero; the magnitude must be below 2^31.
  explicit operator std::int32_t() const;

  // The moving means run this once for every term: the choices that depend
  // on the data (which addend is larger, adding or subtracting, rounding up)
  // are selections, not branches, so that random signs cost no mispredicted
  // jumps.
  friend SoftExtended operator+(SoftExtended a, SoftExtended b) {
    if (a.significand_ == 0 || b.significand_ == 0) return sumWithZero(a, b);
    const bool bLarger = a.exponent_ < b.exponent_ ||
                         (a.exponent_ == b.exponent_ && a.significand_ < b.significand_);
    const std::uint64_t largerSignificand = bLarger ? b.significand_ : a.significand_;
    const std::uint64_t smallerSignificand = bLarger ? a.significand_ : b.significand_;
    const std::int32_t largerExponent = bLarger ? b.exponent_ : a.exponent_;
    const std::int32_t smallerExponent = bLarger ? a.exponent_ : b.exponent_;
    const bool negative = bLarger ? b.negative_ : a.negative_;
    // Both in units of 2^(largerExponent - 63); the 63 bits below the larger
    // addend's last place and a sticky lowest bit for whatever of the
    // smaller falls below them keep every rounding to 64 bits exact.
    const UInt128 larger = static_cast<UInt128>(largerSignificand) << 63;
    const std::int64_t distance = static_cast<std::int64_t>(largerExponent) - smallerExponent;
    UInt128 smaller = 1;
    if (distance < 127) {
      const UInt128 full = static_cast<UInt128>(smallerSignificand) << 63;
      smaller = full >> distance;
      if (distance > 63 && (full << (128 - distance)) != 0) smaller |= 1;
    }
    const UInt128 addend = a.negative_ == b.negative_ ? smaller : 0 - smaller;
    const UInt128 sum = larger + addend;
    if (sum == 0) return SoftExtended(0.0f);  // x - x is +0
    return rounded(negative, sum, largerExponent - 63);
  }

  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }
  SoftExtended operator-() const {
    SoftExtended negated = *this;
    negated.negative_ = !negative_;
    return negated;
  }
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  // The divisor must not be zero.
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
  friend bool operator<(SoftExtended a, SoftExtended b);

  // For the tests: any value of the format, the significand 0 or with its
  // top bit set.
  static SoftExtended fromParts(bool negative, std::uint64_t significand, std::int32_t exponent) {
    SoftExtended value;
    value.significand_ = significand;
    value.exponent_ = exponent;
    value.negative_ = negative;
    return value;
  }
  std::uint64_t significand() const { return significand_; }
  std::int32_t exponent() const { return exponent_; }
  bool isNegative() const { return negative_; }

 private:
  // A sum with a zero addend is the other addend; two zeros give -0 only
  // when both are -0.
  static SoftExtended sumWithZero(SoftExtended a, SoftExtended b) {
    if (b.significand_ != 0) return b;
    if (a.significand_ == 0) a.negative_ = a.negative_ && b.negative_;
    return a;
  }

  // The nonzero value `magnitude` * 2^exponentOfUnit, rounded to 64 bits.
  static SoftExtended rounded(bool negative, UInt128 magnitude,
                              std::int64_t exponentOfUnit) {
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    const int shift = high != 0 ? std::countl_zero(high)
                                : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude));
    magnitude <<= shift;
    std::uint64_t significand = static_cast<std::uint64_t>(magnitude >> 64);
    const auto rest = static_cast<std::uint64_t>(magnitude);
    const std::uint64_t half = std::uint64_t{1} << 63;
    std::int64_t exponent = exponentOfUnit + 64 - shift;
    significand += static_cast<std::uint64_t>(rest > half) |
                   (static_cast<std::uint64_t>(rest == half) & significand & 1);
    if (significand == 0) {  // all ones rounded up to 2^64
      significand = half;
      ++exponent;
    }
    SoftExtended result;
    result.significand_ = significand;
    result.exponent_ = static_cast<std::int32_t>(exponent);
    result.negative_ = negative;
    return result;
  }

  std::uint64_t significand_;
  std::int32_t exponent_;
  bool negative_;
};

#if defined(VEXLAN_SOFT_EXTENDED) || LDBL_MANT_DIG != 64
using Extended = SoftExtended;
#else
using Extended = long double;
#endif

}  // namespace vexlan
