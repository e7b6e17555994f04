// The operations of SoftExtended that run a few hundred times per
// calculation; the moving-mean sum and the store, which run for every term
// of every mean, are inline in the header.
//
//   Extended(0x1.fffffep0f) * Extended(0x1.fffffep0f)  -> exact: 48 bits
//   Extended(-1.0f) / Extended(6)                      -> -0xAAAAAAAAAAAAAAAB * 2^-66
//   std::int32_t(Extended(-7.9f))                      -> -7
#include "analysis/extended.h"

namespace vexlan {

SoftExtended::operator std::int32_t() const {
  if (significand_ == 0 || exponent_ <= -64) return 0;
  const std::uint64_t magnitude =
      exponent_ < 0 ? significand_ >> -exponent_ : significand_ << exponent_;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative_ ? -value : value);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.significand_ == 0 || b.significand_ == 0) {
    SoftExtended zero(0.0f);
    zero.negative_ = negative;
    return zero;
  }
  const UInt128 product = static_cast<UInt128>(a.significand_) * b.significand_;
  return SoftExtended::rounded(negative, product,
                               static_cast<std::int64_t>(a.exponent_) + b.exponent_);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  if (b.significand_ == 0) __builtin_trap();  // the analysis never divides by zero
  const bool negative = a.negative_ != b.negative_;
  if (a.significand_ == 0) {
    SoftExtended zero(0.0f);
    zero.negative_ = negative;
    return zero;
  }
  // 64 or 65 quotient bits, then one bit more from the remainder and a
  // sticky bit for whatever remains: enough for the rounding to 64 bits.
  const UInt128 dividend = static_cast<UInt128>(a.significand_) << 64;
  const UInt128 quotient = dividend / b.significand_;
  UInt128 remainder = (dividend % b.significand_) << 1;
  const bool nextBit = remainder >= b.significand_;
  if (nextBit) remainder -= b.significand_;
  const UInt128 extended =
      (quotient << 2) | (nextBit ? 2u : 0u) | (remainder != 0 ? 1u : 0u);
  return SoftExtended::rounded(negative, extended,
                               static_cast<std::int64_t>(a.exponent_) - b.exponent_ - 66);
}

bool operator<(SoftExtended a, SoftExtended b) {
  const bool aNegative = a.negative_ && a.significand_ != 0;
  const bool bNegative = b.negative_ && b.significand_ != 0;
  if (aNegative != bNegative) return aNegative;
  // Same sign (zeros counting as positive): compare the magnitudes.
  bool aSmaller = false;
  bool bSmaller = false;
  if (a.significand_ == 0 || b.significand_ == 0) {
    aSmaller = a.significand_ == 0 && b.significand_ != 0;
    bSmaller = b.significand_ == 0 && a.significand_ != 0;
  } else if (a.exponent_ != b.exponent_) {
    aSmaller = a.exponent_ < b.exponent_;
    bSmaller = !aSmaller;
  } else {
    aSmaller = a.significand_ < b.significand_;
    bSmaller = b.significand_ < a.significand_;
  }
  return aNegative ? bSmaller : aSmaller;
}

}  // namespace vexlan
