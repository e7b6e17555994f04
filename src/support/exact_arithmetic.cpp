// Exact arithmetic: fractions of 128-bit integers, samples' exact values
// and their binary32.
//
//   exactFraction(0.1f)     -> 13421773 / 134217728
//   nearestBinary32(-7, 2)  -> -3.5f
//   nearestBinary32(ExactValue{-3, 1, 0, -1}) -> -0.3f (0xBE99999A)
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

namespace {

constexpr int kExponentLimit = 400;       // ExactValue's exponents lie within +-400
constexpr int kMagnitudeBits = 127;       // and its numerator's magnitude and denominator below 2^127
constexpr int kFivePowerBits = 929;       // 5^400 < 2^929 (400 log2 5 = 928.77)
// The widest number formed: one term of a difference, numerator times the
// other's denominator, each up to 2^127 * 5^400, shifted by the two
// exponents' gap (at most 1600), one bit more for a sum, and a few more for
// the division's multiple of the divisor and its doubled remainder.
constexpr int kWidestBits = 2 * (kMagnitudeBits + kFivePowerBits) + 4 * kExponentLimit + 1 + 8;
// Where nearestBinary32(Int128, Int128) holds.
constexpr Int128 kDenominatorLimit = Int128{1} << 100;

// An unsigned integer of up to kWidestBits bits in a fixed array, so that
// the general way allocates nothing per sample.  Hand-written rather than
// taken from a library: the rounding must be exact for every input, and
// these few operations are all it needs.  Limbs from size on are unset.
class WideUnsigned {
 public:
  // One limb more than the widest number: a shift writes one past its top.
  static constexpr int kLimbs = (kWidestBits + 63) / 64 + 1;

  explicit WideUnsigned(UInt128 value = 0) {
    limbs_[0] = static_cast<std::uint64_t>(value);
    limbs_[1] = static_cast<std::uint64_t>(value >> 64);
    size_ = limbs_[1] != 0 ? 2 : limbs_[0] != 0 ? 1 : 0;
  }

  // Copies only the limbs in use.
  WideUnsigned(const WideUnsigned& other) : size_(other.size_) {
    std::copy(other.limbs_, other.limbs_ + size_, limbs_);
  }
  WideUnsigned& operator=(const WideUnsigned& other) {
    size_ = other.size_;
    std::copy(other.limbs_, other.limbs_ + size_, limbs_);
    return *this;
  }

  bool isZero() const { return size_ == 0; }
  int bitLength() const { return size_ == 0 ? 0 : 64 * size_ - __builtin_clzll(limbs_[size_ - 1]); }

  void multiplyBy(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const UInt128 part = static_cast<UInt128>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<std::uint64_t>(part);
      carry = static_cast<std::uint64_t>(part >> 64);
    }
    if (carry != 0) push(carry);
    trim();  // a factor of 0
  }

  // Bits bit to bit + 127.
  UInt128 bitsFrom(int bit) const {
    const int whole = bit / 64, part = bit % 64;
    const auto limb = [&](int i) { return static_cast<UInt128>(i < size_ ? limbs_[i] : 0); };
    const UInt128 low = limb(whole) | (limb(whole + 1) << 64);
    return part == 0 ? low : (low >> part) | (limb(whole + 2) << (128 - part));
  }

  static WideUnsigned product(const WideUnsigned& a, const WideUnsigned& b) {
    WideUnsigned result;
    if (a.isZero() || b.isZero()) return result;
    result.size_ = a.size_ + b.size_;
    if (result.size_ > kLimbs) std::abort();
    std::fill(result.limbs_, result.limbs_ + result.size_, 0);
    for (int i = 0; i < a.size_; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < b.size_; ++j) {
        const UInt128 part = static_cast<UInt128>(a.limbs_[i]) * b.limbs_[j] + result.limbs_[i + j] + carry;
        result.limbs_[i + j] = static_cast<std::uint64_t>(part);
        carry = static_cast<std::uint64_t>(part >> 64);
      }
      result.limbs_[i + b.size_] = carry;
    }
    result.trim();
    return result;
  }

  void shiftLeft(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int whole = bits / 64, part = bits % 64;
    const int size = size_ + whole + 1;
    if (size > kLimbs) std::abort();
    limbs_[size - 1] = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      if (part != 0) limbs_[i + whole + 1] |= limbs_[i] >> (64 - part);
      limbs_[i + whole] = limbs_[i] << part;
    }
    std::fill(limbs_, limbs_ + whole, 0);
    size_ = size;
    trim();
  }

  void add(const WideUnsigned& other) {
    const int size = std::max(size_, other.size_);
    std::fill(limbs_ + size_, limbs_ + size, 0);
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const UInt128 sum = static_cast<UInt128>(limbs_[i]) + (i < other.size_ ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint64_t>(sum);
      carry = static_cast<std::uint64_t>(sum >> 64);
    }
    size_ = size;
    if (carry != 0) push(carry);
  }

  // *this - other, other no greater.
  void subtract(const WideUnsigned& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t taken = i < other.size_ ? other.limbs_[i] : 0;
      const std::uint64_t next = limbs_[i] - taken - borrow;
      borrow = (limbs_[i] < taken || (limbs_[i] == taken && borrow != 0)) ? 1 : 0;
      limbs_[i] = next;
    }
    trim();
  }

  friend int compare(const WideUnsigned& a, const WideUnsigned& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void push(std::uint64_t limb) {
    if (size_ == kLimbs) std::abort();
    limbs_[size_++] = limb;
  }
  void trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::uint64_t limbs_[kLimbs];
  int size_ = 0;
};

// A value as +-numerator / denominator * 2^exponent, the tens split into
// fives and twos.
struct Scaled {
  bool negative = false;
  WideUnsigned numerator, denominator;
  int exponent = 0;
};

void multiplyByPowerOfFive(WideUnsigned& value, int power) {
  constexpr int kFivesInALimb = 27;  // 5^27 < 2^63
  std::uint64_t factor = 1;
  for (int i = 0; i < power; ++i) {
    factor *= 5;
    if ((i + 1) % kFivesInALimb == 0 || i + 1 == power) {
      value.multiplyBy(factor);
      factor = 1;
    }
  }
}

UInt128 magnitudeOf(Int128 value) {
  return value < 0 ? -static_cast<UInt128>(value) : static_cast<UInt128>(value);
}

Scaled scaled(const ExactValue& value) {
  const auto within = [](int exponent) { return exponent >= -kExponentLimit && exponent <= kExponentLimit; };
  if (value.denominator <= 0 || value.numerator == std::numeric_limits<Int128>::min() ||
      !within(value.binaryExponent) || !within(value.decimalExponent)) {
    std::abort();  // a caller's mistake: the widths above would not hold
  }
  Scaled result;
  result.negative = value.numerator < 0;
  result.numerator = WideUnsigned(magnitudeOf(value.numerator));
  result.denominator = WideUnsigned(static_cast<UInt128>(value.denominator));
  multiplyByPowerOfFive(value.decimalExponent >= 0 ? result.numerator : result.denominator,
                        std::abs(value.decimalExponent));
  result.exponent = value.binaryExponent + value.decimalExponent;
  return result;
}

// +-numerator / denominator * 2^exponent rounded once to the nearest
// binary32, ties to even; numerator and denominator are used up.
float nearestOfScaled(bool negative, WideUnsigned& numerator, WideUnsigned& denominator, int exponent) {
  if (numerator.isZero()) return 0.0f;
  const float zero = negative ? -0.0f : 0.0f, infinity = negative ? -INFINITY : INFINITY;
  // The value lies strictly between 2^(estimate - 1) and 2^(estimate + 1).
  const int estimate = exponent + numerator.bitLength() - denominator.bitLength();
  if (estimate + 1 <= kSmallestExponent - 1) return zero;  // below half the least subnormal
  if (estimate - 1 >= std::numeric_limits<float>::max_exponent) return infinity;
  // The quantum: the quotient value / 2^quantum lies in [2^23, 2^25), or
  // below among the subnormals.
  int quantum = std::max(estimate - kSignificandBits, kSmallestExponent);
  if (exponent > quantum) numerator.shiftLeft(exponent - quantum);
  if (quantum > exponent) denominator.shiftLeft(quantum - exponent);
  // The quotient of the leading bits, the divisor's 64 (2^63 at least) or
  // all of it: never below the true one, which is below 2^25, and at most
  // one above, since the bits dropped change the ratio by under 2^-38.
  const int dropped = std::max(denominator.bitLength() - 64, 0);
  auto quotient = static_cast<std::uint32_t>(numerator.bitsFrom(dropped) / denominator.bitsFrom(dropped));
  WideUnsigned taken = denominator;
  taken.multiplyBy(quotient);
  if (compare(taken, numerator) > 0) {
    --quotient;
    taken.subtract(denominator);
  }
  numerator.subtract(taken);
  // numerator is now the remainder: decide the rounding on it.
  bool up = false;
  if (quotient >= (std::uint32_t{1} << kSignificandBits)) {
    const bool half = (quotient & 1) != 0;
    quotient >>= 1;
    ++quantum;
    up = half && (!numerator.isZero() || (quotient & 1) != 0);
  } else {
    numerator.shiftLeft(1);
    const int side = compare(numerator, denominator);
    up = side > 0 || (side == 0 && (quotient & 1) != 0);
  }
  if (up && ++quotient == (std::uint32_t{1} << kSignificandBits)) {
    quotient >>= 1;
    ++quantum;
  }
  if (quotient == 0) return zero;
  if (quantum + kSignificandBits > std::numeric_limits<float>::max_exponent) return infinity;
  const float stored = std::ldexp(static_cast<float>(quotient), quantum);  // exact: 24 bits at most, in range
  return negative ? -stored : stored;
}

constexpr int kLargestTenInInt128 = 38;

Int128 powerOfTen(int power) {
  Int128 result = 1;
  for (int i = 0; i < power; ++i) result *= 10;
  return result;
}

// value as numerator / denominator with its exponents folded in, when that
// fits where nearestBinary32(Int128, Int128) holds; false when it does not.
bool folded(const ExactValue& value, Int128& numerator, Int128& denominator) {
  const auto bits = [](Int128 x) { return bitLength(magnitudeOf(x)); };
  numerator = value.numerator;
  denominator = value.denominator;
  if (denominator <= 0 || denominator >= kDenominatorLimit || numerator == std::numeric_limits<Int128>::min()) {
    return false;
  }
  const int ten = value.decimalExponent, two = value.binaryExponent;
  if (std::abs(ten) > kLargestTenInInt128 || std::abs(two) >= kMagnitudeBits) return false;
  Int128& scaledUp = ten >= 0 ? numerator : denominator;
  const Int128 power = powerOfTen(std::abs(ten));
  if (bits(scaledUp) + bits(power) >= kMagnitudeBits) return false;  // the product stays below 2^126
  scaledUp *= power;
  Int128& shifted = two >= 0 ? numerator : denominator;
  if (bits(shifted) + std::abs(two) >= kMagnitudeBits) return false;
  shifted *= Int128{1} << std::abs(two);
  return denominator < kDenominatorLimit;
}

float nearestGenerally(const ExactValue& value) {
  Scaled s = scaled(value);
  return nearestOfScaled(s.negative, s.numerator, s.denominator, s.exponent);
}

}  // namespace

float nearestBinary32(const ExactValue& value) {
  Int128 numerator = 0, denominator = 1;
  if (folded(value, numerator, denominator)) return nearestBinary32(numerator, denominator);
  return nearestGenerally(value);
}

float nearestBinary32OfDifference(const ExactValue& a, const ExactValue& b) {
  // One scaling: the numerators' difference over it, when it fits.
  Int128 difference = 0;
  if (a.denominator == b.denominator && a.binaryExponent == b.binaryExponent &&
      a.decimalExponent == b.decimalExponent && !__builtin_sub_overflow(a.numerator, b.numerator, &difference) &&
      difference != std::numeric_limits<Int128>::min()) {
    return nearestBinary32(ExactValue{difference, a.denominator, a.binaryExponent, a.decimalExponent});
  }
  // Otherwise over the product of the denominators, at the lower exponent.
  Scaled x = scaled(a), y = scaled(b);
  const int exponent = std::min(x.exponent, y.exponent);
  WideUnsigned left = WideUnsigned::product(x.numerator, y.denominator);
  WideUnsigned right = WideUnsigned::product(y.numerator, x.denominator);
  WideUnsigned denominator = WideUnsigned::product(x.denominator, y.denominator);
  left.shiftLeft(x.exponent - exponent);
  right.shiftLeft(y.exponent - exponent);
  if (x.negative != y.negative) {
    left.add(right);
    return nearestOfScaled(x.negative, left, denominator, exponent);
  }
  if (compare(left, right) >= 0) {
    left.subtract(right);
    return nearestOfScaled(x.negative, left, denominator, exponent);
  }
  right.subtract(left);
  return nearestOfScaled(!x.negative, right, denominator, exponent);
}

}  // namespace vexlan
