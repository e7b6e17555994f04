// Fixed-point editing of one binary32 value, from its exact decimal digits.
//
//   formatFixed(0.995f, 5, 2)   -> " 1.00"  (held as 0.99500000476...)
//   formatFixed(0.345f, 5, 2)   -> "  .34"  (held as 0.34499999880...)
//   formatFixed(-0.003f, 5, 2)  -> " -.00"  (at least 0.001: the sign stays)
//   formatFixed(0.5f, 3, 0)     -> " 1."
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "textio/textio.h"

namespace vexlan {
namespace {

// Significant digits a binary32 value is shown with at most.
constexpr int kMaxShownDigits = 7;
// 32-bit limbs of the exact fraction: a subnormal's fraction has 149 bits,
// times ten needs 153.
constexpr int kFractionLimbs = 5;
// Decimal digits of the largest integer part, FLT_MAX (39), with room for a
// carry into a new leading digit and the one digit that decides rounding.
constexpr int kMaxDigits = 48;
// Longest text composed: sign, 40 integer digits, point, kMaxFixedWidth
// fraction digits.
constexpr int kMaxTextLength = 2 * kMaxFixedWidth + 2;
// Fraction digits that hold the exact decimal value of every double: the
// smallest subnormal, 2^-1074, has 1074 of them; the integer part of the
// largest double has 309 digits.
constexpr int kExactDoubleFractionDigits = 1074;
constexpr int kExactDoubleTextLength = 309 + 1 + kExactDoubleFractionDigits + 1;

// The exact fraction part of a binary32 value, numerator / 2^shift, handing
// out its decimal digits one by one.
class ExactFraction {
 public:
  ExactFraction(std::uint32_t numerator, int shift) : shift_(shift) { limbs_[0] = numerator; }

  bool isZero() const {
    for (std::uint32_t limb : limbs_)
      if (limb != 0) return false;
    return true;
  }

  // Multiplies by ten and takes off the integer part: the next digit.
  int nextDigit() {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    const int limbIndex = shift_ / 32;
    const int bitIndex = shift_ % 32;
    // The digit is below 10, so it sits within the bits at and above `shift_`
    // of at most two limbs.
    std::uint64_t high = limbs_[limbIndex];
    if (limbIndex + 1 < kFractionLimbs) high |= std::uint64_t{limbs_[limbIndex + 1]} << 32;
    const int digit = static_cast<int>(high >> bitIndex);
    limbs_[limbIndex] &= (std::uint32_t{1} << bitIndex) - 1;
    if (limbIndex + 1 < kFractionLimbs) limbs_[limbIndex + 1] = 0;
    return digit;
  }

 private:
  std::uint32_t limbs_[kFractionLimbs] = {};
  int shift_;
};

// The leading digits of |v| = 0.D x 10^exponent: D[0] is never 0 except for
// zero itself, digits past `length` are 0.
struct DecimalDigits {
  int digit[kMaxDigits] = {};
  int length = 0;
  int exponent = 0;
};

// Writes the decimal digits of `integer` (below 2^128, as four limbs, most
// significant last) into `out`; returns how many.
int integerDigits(std::uint32_t (&integer)[4], int (&out)[kMaxDigits]) {
  int reversed[kMaxDigits];
  int count = 0;
  for (;;) {
    bool anyLeft = false;
    std::uint64_t remainder = 0;
    for (int i = 3; i >= 0; --i) {
      const std::uint64_t current = (remainder << 32) | integer[i];
      integer[i] = static_cast<std::uint32_t>(current / 10);
      remainder = current % 10;
      anyLeft = anyLeft || integer[i] != 0;
    }
    reversed[count++] = static_cast<int>(remainder);
    if (!anyLeft) break;
  }
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// Fills in D and its exponent for the finite |value|, with at least
// `wantedDigits` digits unless the expansion ends earlier.  Returns false
// when |value| lies below 10^-(leadingZeroLimit + 1), with the exponent
// found so far, having stopped early.
bool exactDigits(float magnitude, int wantedDigits, int leadingZeroLimit, DecimalDigits& d) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const int biasedExponent = static_cast<int>(bits >> 23);
  std::uint32_t significand = bits & 0x7FFFFFu;
  if (biasedExponent != 0) significand |= 0x800000u;
  // |value| = significand x 2^binaryExponent
  const int binaryExponent = (biasedExponent == 0 ? 1 : biasedExponent) - 150;

  if (significand == 0) {
    d.digit[0] = 0;
    d.length = 1;
    d.exponent = 0;
    return true;
  }

  if (binaryExponent >= 0) {
    std::uint32_t integer[4] = {};
    const int limbShift = binaryExponent / 32;
    const int bitShift = binaryExponent % 32;
    const std::uint64_t shifted = std::uint64_t{significand} << bitShift;
    integer[limbShift] = static_cast<std::uint32_t>(shifted);
    if (limbShift + 1 < 4) integer[limbShift + 1] = static_cast<std::uint32_t>(shifted >> 32);
    d.length = integerDigits(integer, d.digit);
    d.exponent = d.length;
    return true;
  }

  const int shift = -binaryExponent;
  std::uint32_t integerPart = shift < 32 ? significand >> shift : 0;
  const std::uint32_t fractionPart = shift < 32 ? significand & ((1u << shift) - 1) : significand;
  ExactFraction fraction(fractionPart, shift);

  if (integerPart != 0) {
    std::uint32_t integer[4] = {integerPart, 0, 0, 0};
    d.length = integerDigits(integer, d.digit);
    d.exponent = d.length;
  } else {
    d.exponent = 0;
    for (;;) {
      const int digit = fraction.nextDigit();
      if (digit != 0) {
        d.digit[0] = digit;
        d.length = 1;
        break;
      }
      --d.exponent;
      if (-d.exponent > leadingZeroLimit) return false;
    }
  }
  while (d.length < wantedDigits && d.length < kMaxDigits && !fraction.isZero())
    d.digit[d.length++] = fraction.nextDigit();
  // Trailing zeros of the expansion are no digits of D.
  while (d.length > 1 && d.digit[d.length - 1] == 0) --d.length;
  return true;
}

FixedField asterisks(int width) {
  FixedField field{};
  field.width = width;
  for (int i = 0; i < width; ++i) field.text[i] = '*';
  return field;
}

// Writes the rounded digits of D with their sign and point into `text`;
// returns the length.  D is at least 10^-(decimals + 1).
int composeDigits(DecimalDigits& d, bool negative, int decimals, char* text) {
  int length = 0;
  int shown = decimals + d.exponent;
  const int kept = shown < kMaxShownDigits ? shown : kMaxShownDigits;
  const bool roundUp = kept < d.length && d.digit[kept] >= 5;
  if (d.length > kept) d.length = kept;
  if (roundUp) {
    int at = kept - 1;
    while (at >= 0 && d.digit[at] == 9) d.digit[at--] = 0;
    if (at >= 0) {
      ++d.digit[at];
    } else {
      // Carried into a new leading digit: D is 1 followed by zeros.
      d.digit[0] = 1;
      for (int i = 1; i <= kept; ++i) d.digit[i] = 0;
      d.length = kept + 1;
      ++d.exponent;
      shown = decimals + d.exponent;
    }
  }
  auto digitAt = [&d](int index) { return index < d.length ? static_cast<char>('0' + d.digit[index]) : '0'; };

  if (negative) text[length++] = '-';
  for (int i = 0; i < d.exponent; ++i) text[length++] = digitAt(i);
  if (d.exponent == 0 && shown == 0) text[length++] = '0';
  text[length++] = '.';
  const int leadingZeros = d.exponent < 0 ? -d.exponent : 0;
  for (int i = 0; i < leadingZeros; ++i) text[length++] = '0';
  const int firstFractionDigit = d.exponent > 0 ? d.exponent : 0;
  for (int i = 0; i < decimals - leadingZeros; ++i) text[length++] = digitAt(firstFractionDigit + i);
  return length;
}

// Reads the exact decimal expansion of the finite |value| into D, as
// exactDigits does for binary32 values: printf writes a double's expansion
// in full once it is given every one of its fraction digits.
bool exactDigits(double magnitude, int wantedDigits, int leadingZeroLimit, DecimalDigits& d) {
  if (magnitude == 0) {
    d.digit[0] = 0;
    d.length = 1;
    d.exponent = 0;
    return true;
  }
  char text[kExactDoubleTextLength];
  const int length = std::snprintf(text, sizeof text, "%.*f", kExactDoubleFractionDigits, magnitude);
  if (length <= 0 || length >= static_cast<int>(sizeof text)) return false;  // cannot happen for a finite double
  const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<std::size_t>(length)));
  const char* end = text + length;
  const char* first = text;
  while (first < point && *first == '0') ++first;
  d.length = 0;
  if (first < point) {
    d.exponent = static_cast<int>(point - first);
  } else {
    first = point + 1;
    d.exponent = 0;
    while (first < end && *first == '0') {
      --d.exponent;
      if (-d.exponent > leadingZeroLimit) return false;
      ++first;
    }
  }
  for (const char* c = first; c < end && d.length < wantedDigits && d.length < kMaxDigits; ++c) {
    if (*c != '.') d.digit[d.length++] = *c - '0';
  }
  while (d.length > 1 && d.digit[d.length - 1] == 0) --d.length;
  return true;
}

// The field from the exact digits of |value|, once found: rounded half away
// from zero after at most kMaxShownDigits digits, the sign kept only when a
// digit is shown, no leading zero before the point.
template <typename Real>
FixedField composeField(Real value, int width, int decimals) {
  if (width < 1) width = 1;
  if (width > kMaxFixedWidth) width = kMaxFixedWidth;
  // More decimals than kMaxFixedWidth never fit; the field is asterisks either way.
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxFixedWidth) decimals = kMaxFixedWidth;
  if (!std::isfinite(value)) return asterisks(width);

  char text[kMaxTextLength];
  int length = 0;
  const bool negative = std::signbit(value) && value != 0;

  // Beyond the 7 shown digits one more decides the rounding; the integer
  // part alone may hold up to 39.
  DecimalDigits d;
  if (!exactDigits(std::fabs(value), kMaxShownDigits + 1, decimals, d)) {
    // Below half of the last place shown, and too small to earn a sign.
    text[length++] = '.';
    for (int i = 0; i < decimals; ++i) text[length++] = '0';
  } else if (d.exponent >= kMaxFixedWidth) {
    return asterisks(width);  // an integer part wider than any field
  } else {
    length = composeDigits(d, negative, decimals, text);
  }
  if (length > width) return asterisks(width);
  FixedField field{};
  field.width = width;
  const int padding = width - length;
  for (int i = 0; i < padding; ++i) field.text[i] = ' ';
  for (int i = 0; i < length; ++i) field.text[padding + i] = text[i];
  return field;
}

}  // namespace

FixedField formatFixed(float value, int width, int decimals) { return composeField(value, width, decimals); }

FixedField formatFixed(double value, int width, int decimals) { return composeField(value, width, decimals); }

}  // namespace vexlan
