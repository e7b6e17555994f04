// Samples' exact values and their differences rounded once to binary32, on
// the stored bits: a table worked out with Python's fractions
// (exact_value_cases.py writes exact_value_cases.inc), and seeded random
// values checked against a slow reference here that compares with the
// halfway points between binary32 neighbours instead of dividing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "int128_text.h"
#include "support/exact_arithmetic.h"

namespace vexlan {
namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

Int128 int128(const char* text) {
  const bool negative = *text == '-';
  Int128 value = 0;
  for (const char* digit = text + (negative ? 1 : 0); *digit != '\0'; ++digit) value = value * 10 + (*digit - '0');
  return negative ? -value : value;
}

std::string shown(const ExactValue& v) {
  return "{" + text(v.numerator) + ", " + text(v.denominator) + ", " + std::to_string(v.binaryExponent) + ", " +
         std::to_string(v.decimalExponent) + "}";
}

struct ValueText {
  const char *numerator, *denominator;
  int binaryExponent, decimalExponent;
  ExactValue value() const { return {int128(numerator), int128(denominator), binaryExponent, decimalExponent}; }
};

struct DifferenceCase {
  const char* name;
  ValueText a, b;
  std::uint32_t aBits, bBits, differenceBits;
  std::optional<std::uint32_t> roundedFirstBits;  // none where a or b is infinite
};

const DifferenceCase kCases[] = {
#include "exact_value_cases.inc"
};

TEST(ExactValue, EachValueAndTheDifferenceRoundOnce) {
  for (const DifferenceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ExactValue a = c.a.value(), b = c.b.value();
    EXPECT_EQ(bits(nearestBinary32(a)), c.aBits);
    EXPECT_EQ(bits(nearestBinary32(b)), c.bBits);
    EXPECT_EQ(bits(nearestBinary32OfDifference(a, b)), c.differenceBits);
    // Rounding each first and subtracting in binary32: what the exact
    // difference is for (the table has rows where the two disagree).
    if (c.roundedFirstBits) {
      EXPECT_EQ(bits(nearestBinary32(a) - nearestBinary32(b)), *c.roundedFirstBits);
    }
  }
}

TEST(ExactValue, RoundingTheTermsFirstWouldGiveOtherBits) {
  // EDF digital 1001 - 1000 under {"0", "100", 0, 1000}: exactly 0.1.
  const ExactValue a{100100, 1000, 0, 0}, b{100000, 1000, 0, 0};
  EXPECT_EQ(bits(nearestBinary32OfDifference(a, b)), bits(0.1f));
  EXPECT_NE(bits(nearestBinary32(a) - nearestBinary32(b)), bits(0.1f));
}

// The slow reference -----------------------------------------------------

// A natural number in 32-bit digits, least significant first, no leading zeros.
using Natural = std::vector<std::uint32_t>;

void trim(Natural& n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
}

Natural natural(UInt128 value) {
  Natural n;
  for (; value != 0; value >>= 32) n.push_back(static_cast<std::uint32_t>(value));
  return n;
}

Natural times(const Natural& a, const Natural& b) {
  Natural product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint64_t part = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint32_t>(part);
      carry = part >> 32;
    }
    product[i + b.size()] = static_cast<std::uint32_t>(carry);
  }
  trim(product);
  return product;
}

Natural doubled(const Natural& a, int times2) {
  Natural result(static_cast<std::size_t>(times2 / 32), 0);
  std::uint32_t carry = 0;
  const int part = times2 % 32;
  for (std::uint32_t digit : a) {
    result.push_back(part == 0 ? digit : (digit << part) | carry);
    carry = part == 0 ? 0 : digit >> (32 - part);
  }
  result.push_back(carry);
  trim(result);
  return result;
}

int compare(const Natural& a, const Natural& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Natural plus(const Natural& a, const Natural& b) {
  Natural sum;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    carry += std::uint64_t{i < a.size() ? a[i] : 0} + (i < b.size() ? b[i] : 0);
    sum.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  sum.push_back(static_cast<std::uint32_t>(carry));
  trim(sum);
  return sum;
}

Natural minus(const Natural& a, const Natural& b) {  // a >= b
  Natural difference;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t digit = std::int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
    borrow = digit < 0 ? 1 : 0;
    difference.push_back(static_cast<std::uint32_t>(digit + (borrow << 32)));
  }
  trim(difference);
  return difference;
}

// +-numerator / denominator, the exponents multiplied out.
struct Rational {
  bool negative = false;
  Natural numerator, denominator;
};

Rational rational(const ExactValue& v) {
  Rational r{v.numerator < 0, natural(v.numerator < 0 ? -static_cast<UInt128>(v.numerator) : v.numerator),
             natural(static_cast<UInt128>(v.denominator))};
  Natural& tens = v.decimalExponent >= 0 ? r.numerator : r.denominator;
  for (int i = 0; i < std::abs(v.decimalExponent); ++i) tens = times(tens, natural(10));
  Natural& twos = v.binaryExponent >= 0 ? r.numerator : r.denominator;
  twos = doubled(twos, std::abs(v.binaryExponent));
  return r;
}

Rational difference(const Rational& a, const Rational& b) {
  const Natural left = times(a.numerator, b.denominator), right = times(b.numerator, a.denominator);
  Rational d{a.negative, {}, times(a.denominator, b.denominator)};
  if (a.negative != b.negative) {
    d.numerator = plus(left, right);
  } else if (compare(left, right) >= 0) {
    d.numerator = minus(left, right);
  } else {
    d.numerator = minus(right, left);
    d.negative = !a.negative;
  }
  return d;
}

// The magnitude of the binary32 of bits u (u = 0x7F800000 taken as 2^128)
// as significand * 2^exponent.
void magnitudeOfBits(std::uint32_t u, std::uint64_t& significand, int& exponent) {
  const int field = static_cast<int>(u >> 23);
  significand = (u & 0x7FFFFFu) | (field != 0 ? 0x800000u : 0u);
  exponent = field != 0 ? field - 150 : -149;
}

// Compares |r| with the point halfway between the magnitudes of bits u and u + 1.
int compareWithHalfway(const Rational& r, std::uint32_t u) {
  std::uint64_t low = 0, high = 0;
  int lowExponent = 0, highExponent = 0;
  magnitudeOfBits(u, low, lowExponent);
  magnitudeOfBits(u + 1, high, highExponent);
  const std::uint64_t sum = low + (high << (highExponent - lowExponent));  // halfway = sum * 2^(lowExponent - 1)
  const int exponent = lowExponent - 1;
  return compare(doubled(r.numerator, std::max(-exponent, 0)),
                 doubled(times(natural(sum), r.denominator), std::max(exponent, 0)));
}

double leading(const Natural& n, int& exponent) {  // n ~ leading * 2^exponent
  const std::size_t top = std::min<std::size_t>(n.size(), 2);
  double value = 0;
  for (std::size_t i = 0; i < top; ++i) value = value * 0x1p32 + n[n.size() - 1 - i];
  exponent = static_cast<int>(32 * (n.size() - top));
  return value;
}

std::uint32_t referenceBits(const Rational& r) {
  if (r.numerator.empty()) return 0;
  // Start from an estimate, then step to the neighbour while |r| lies beyond a halfway point.
  int top = 0, bottom = 0;
  const double ratio = leading(r.numerator, top) / leading(r.denominator, bottom);
  const float estimate = static_cast<float>(std::ldexp(ratio, std::clamp(top - bottom, -400, 400)));
  std::uint32_t u = std::min(bits(estimate), 0x7F800000u);
  for (int side; u < 0x7F800000u && ((side = compareWithHalfway(r, u)) > 0 || (side == 0 && u % 2 != 0));) ++u;
  for (int side; u > 0 && ((side = compareWithHalfway(r, u - 1)) < 0 || (side == 0 && u % 2 != 0));) --u;
  return (r.negative ? 0x80000000u : 0u) | u;
}

TEST(ExactValueReference, AgreesWithTheTable) {
  for (const DifferenceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Rational a = rational(c.a.value()), b = rational(c.b.value());
    EXPECT_EQ(referenceBits(a), c.aBits);
    EXPECT_EQ(referenceBits(difference(a, b)), c.differenceBits);
  }
}

// Seeded random values ------------------------------------------------------

class RandomValues {
 public:
  // Below 2^bits (bits up to 127), at least 1 when `positive`.
  Int128 below(int bits, bool positive = false) {
    UInt128 value = (static_cast<UInt128>(random_()) << 64) | random_();
    value &= (UInt128{1} << bits) - 1;
    return std::max(static_cast<Int128>(value), Int128{positive ? 1 : 0});
  }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool coin() { return between(0, 1) == 1; }
  Int128 signedBelow(int bits) { return coin() ? -below(bits) : below(bits); }
  ExactValue any(int binary, int decimal) {
    return {signedBelow(between(0, 127)), below(between(1, 127), true), between(-binary, binary),
            between(-decimal, decimal)};
  }

 private:
  std::mt19937_64 random_{20240611};
};

int bitLength(Int128 value) {
  int length = 0;
  for (UInt128 m = value < 0 ? -static_cast<UInt128>(value) : value; m != 0; m >>= 1) ++length;
  return length;
}

// Pairs of each kind that matters: one scaling (the quick way), unrelated
// values, far exponents, near cancellation, exact ties and values near the
// ends of the binary32 range.
std::pair<ExactValue, ExactValue> randomPair(RandomValues& r, int kind) {
  switch (kind) {
    case 0: {  // one scaling
      const ExactValue a = r.any(40, 12);
      return {a, {r.signedBelow(r.between(0, 127)), a.denominator, a.binaryExponent, a.decimalExponent}};
    }
    case 1: return {r.any(150, 45), r.any(150, 45)};
    case 2: return {r.any(400, 400), r.any(400, 400)};
    case 3: {  // b nearly a, in other terms
      ExactValue a = r.any(30, 10);
      a.numerator >>= 64;
      a.denominator = (a.denominator >> 64) + 1;
      ExactValue b = a;
      const Int128 k = r.below(r.between(1, 40), true);
      switch (r.between(0, 2)) {
        case 0: b.numerator *= k, b.denominator *= k; break;
        case 1: b.numerator *= 10, b.decimalExponent -= 1; break;
        default: b.numerator *= 2, b.binaryExponent -= 1; break;
      }
      b.numerator += r.between(-3, 3);
      return {a, b};
    }
    case 4: {  // (x - y) * 2^j a tie (x - y odd, of 25 bits or a subnormal's 24), or one off it
      const bool subnormal = r.coin();
      const Int128 da = r.below(66, true), db = r.below(66, true), x = r.below(60) + (Int128{1} << 25);
      const Int128 y = x - (2 * r.below(subnormal ? r.between(0, 23) : 23) + 1 + (subnormal ? 0 : Int128{1} << 24));
      const int j = subnormal ? -150 : r.between(-175, 105);
      return {{x * da + r.between(-1, 1) * (r.coin() ? 1 : 0), da, j, 0}, {y * db, db, j, 0}};
    }
    default: {  // near the least subnormal, the least normal or the largest binary32
      const Int128 n = r.signedBelow(30), d = r.below(30, true);
      const int ends[] = {-150, -126, 128};
      const int e = ends[r.between(0, 2)] - bitLength(n) + bitLength(d) + r.between(-3, 2);
      const ExactValue a{n, d, std::clamp(e, -400, 400), 0};
      return {a, r.coin() ? ExactValue{} : ExactValue{r.signedBelow(20), 1, a.binaryExponent + r.between(-30, 0), 0}};
    }
  }
}

TEST(ExactValueReference, SeededRandomValuesAgree) {
  RandomValues random;
  constexpr int kPairs = 4800;  // 800 of each kind
  for (int i = 0; i < kPairs; ++i) {
    const auto [a, b] = randomPair(random, i % 6);
    SCOPED_TRACE(shown(a) + " - " + shown(b));
    const Rational ra = rational(a), rb = rational(b);
    ASSERT_EQ(bits(nearestBinary32(a)), referenceBits(ra));
    ASSERT_EQ(bits(nearestBinary32(b)), referenceBits(rb));
    ASSERT_EQ(bits(nearestBinary32OfDifference(a, b)), referenceBits(difference(ra, rb)));
  }
}

}  // namespace
}  // namespace vexlan
