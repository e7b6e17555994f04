// Reads the text of one free-format real value as a binary32 number.
//
//   convertRealValue("2.5+2")  -> {250.0f, kNoError}
//   convertRealValue("-.E5")   -> {+0.0f, kNoError}     (no digit: zero)
//   convertRealValue("500Hz")  -> {.., ErrorNumber::InvalidReal}
//   convertRealValue("1e39")   -> {.., ErrorNumber::RealOverflow}
//
// The decimal digits become the nearest double first and that double the
// nearest binary32, so a text just above halfway between two binary32 values
// can land on the lower one.  The overflow test looks at the double.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "support/exact_arithmetic.h"
#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// A longer value is refused outright, whatever it holds.
constexpr std::size_t kMaxRealLength = 100;
// Digits beyond these only move the decimal point; 18 digits always fit in
// 64 bits.
constexpr int kMaxSignificantDigits = 18;
// The exact form keeps this many significant digits (with one more, below,
// 10^38 < 2^127) and stands for the rest by a last digit 1 where any of them
// is not zero: it then lies strictly between the same two numbers of 37
// digits as the text's value, so the two round alike unless a rounding
// boundary needs more than 37 digits and falls between them.
constexpr int kMaxExactDigits = 37;
// The least power of ten of an exact value (ExactValue's bound is -400);
// anything smaller is taken as 10^-400 with its sign.
constexpr int kLeastExactExponent = -400;
// The exponent stops growing here: far beyond any double, far below int's end.
constexpr int kExponentSaturation = 100000;
// Decimal orders of magnitude beyond which the double is surely infinite or
// surely zero (DBL_MAX is below 1e309, half the least denormal above 1e-324).
constexpr int kOrderSurelyTooLarge = 309;
constexpr int kOrderSurelyZero = -326;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 5^0 to 5^27, the largest power of five below 2^63.
constexpr int kMaxIntegerPower = 27;
constexpr auto kPowersOfFive = [] {
  std::array<std::uint64_t, kMaxIntegerPower + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= kMaxIntegerPower; ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

__extension__ typedef unsigned __int128 Unsigned128;  // a GNU type, hence the marker

int bitLength(Unsigned128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// The nearest double to mantissa * 10^exponent, mantissa > 0; false when it
// is beyond the double range.
bool nearestDouble(std::uint64_t mantissa, int digitCount, int exponent, double& result) {
  if (mantissa <= kMaxExactMantissa && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    result = exactDecimal(mantissa, exponent);
    return true;
  }
  if (nearestDoubleByIntegers(mantissa, exponent, result)) return true;
  const int order = digitCount - 1 + exponent;
  if (order >= kOrderSurelyTooLarge) return false;
  if (order <= kOrderSurelyZero) {
    result = 0.0;
    return true;
  }
  // "DDDDDDDDDDDDDDDDDDe-NNN": the rare case goes through the exact parser.
  char text[kMaxSignificantDigits + 8];
  const std::to_chars_result digits = std::to_chars(text, text + kMaxSignificantDigits, mantissa);
  char* end = digits.ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exponent).ptr;
  const std::from_chars_result parsed = std::from_chars(text, end, result);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (order > 0) return false;
    result = 0.0;  // below the least denormal
  }
  return true;
}

}  // namespace

// mantissa * 10^power = mantissa * 5^power * 2^power.  For power >= 0 the
// product with 5^power is exact in 128 bits.  For power < 0 the mantissa,
// moved to the top of 64 bits and then by 64 more, is divided by 5^-power:
// the quotient has more than 64 bits, and the remainder tells whether
// anything lies below them.  Either way the integer is then rounded once to
// 53 bits, to nearest with ties to even, and every result lies well inside
// the normal doubles (1e-27 to below 2e46).
bool nearestDoubleByIntegers(std::uint64_t mantissa, int power, double& result) {
  if (mantissa == 0 || power < -kMaxIntegerPower || power > kMaxIntegerPower) return false;
  Unsigned128 scaled;
  int binaryExponent;  // the value is scaled * 2^binaryExponent
  bool below = false;  // something nonzero lies below scaled's last bit
  if (power >= 0) {
    scaled = static_cast<Unsigned128>(mantissa) * kPowersOfFive[power];
    binaryExponent = power;
  } else {
    const int shift = std::countl_zero(mantissa);
    const Unsigned128 numerator = static_cast<Unsigned128>(mantissa << shift) << 64;
    const std::uint64_t divisor = kPowersOfFive[-power];
    scaled = numerator / divisor;
    below = numerator % divisor != 0;
    binaryExponent = power - 64 - shift;
  }
  // Keep 54 bits: the 53 of the double and the rounding bit.
  const int length = bitLength(scaled);
  if (length > 54) {
    const int dropped = length - 54;
    below = below || (scaled & ((Unsigned128{1} << dropped) - 1)) != 0;
    scaled >>= dropped;
    binaryExponent += dropped;
  } else {
    scaled <<= 54 - length;
    binaryExponent -= 54 - length;
  }
  const auto kept = static_cast<std::uint64_t>(scaled);
  std::uint64_t significand = kept >> 1;
  ++binaryExponent;
  if ((kept & 1) != 0 && (below || (significand & 1) != 0)) ++significand;
  if (significand == std::uint64_t{1} << 53) {
    significand >>= 1;
    ++binaryExponent;
  }
  // significand * 2^binaryExponent, significand from 2^52 to below 2^53.
  const auto biased = static_cast<std::uint64_t>(binaryExponent + 52 + 1023);
  result = std::bit_cast<double>((biased << 52) | (significand & ((std::uint64_t{1} << 52) - 1)));
  return true;
}

namespace {

// The sign and the significant digits of a value's text, and how far the
// point stands from the end of the kept digits: up to kKept digits in
// Mantissa, and whether a dropped one was not zero.
template <typename Mantissa, int kKept>
struct ScannedDigits {
  bool negative = false;
  Mantissa mantissa = 0;
  int keptDigits = 0;
  int pointShift = 0;
  bool anyDigit = false;
  bool droppedNonZero = false;
};

// A sign, then digits and at most one point, from `position` on; stops at
// the first other character.  Leading zeros are not significant; each kept
// digit after the point and each dropped digit before it moves the point by
// one.  A second point before any digit is RealIndefinite.
template <typename Mantissa, int kKept>
ErrorNumber scanDigits(std::string_view text, std::size_t& position, ScannedDigits<Mantissa, kKept>& d) {
  const std::size_t size = text.size();
  if (position < size && (text[position] == '+' || text[position] == '-')) {
    d.negative = text[position] == '-';
    ++position;
  }
  bool sawPoint = false;
  for (; position < size; ++position) {
    const char c = text[position];
    if (isDigit(c)) {
      d.anyDigit = true;
      const int digit = c - '0';
      if (d.keptDigits == 0 && digit == 0) {
        if (sawPoint) --d.pointShift;
      } else if (d.keptDigits < kKept) {
        d.mantissa = d.mantissa * 10 + static_cast<Mantissa>(digit);
        ++d.keptDigits;
        if (sawPoint) --d.pointShift;
      } else {
        d.droppedNonZero = d.droppedNonZero || digit != 0;
        if (!sawPoint) ++d.pointShift;
      }
    } else if (c == '.') {
      if (!sawPoint) {
        sawPoint = true;
      } else if (!d.anyDigit) {
        return ErrorNumber::RealIndefinite;
      } else {
        break;  // left over
      }
    } else {
      break;
    }
  }
  return kNoError;
}

// "E" or "D" with an optional sign, or a bare sign, from `position` on;
// digits must follow (false when none do).  Nothing there: exponent 0.
bool scanExponent(std::string_view text, std::size_t& position, int& exponent) {
  const std::size_t size = text.size();
  exponent = 0;
  if (position >= size) return true;
  const char c = text[position];
  const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (!letter && c != '+' && c != '-') return true;
  ++position;
  bool exponentNegative = c == '-';
  if (letter && position < size && (text[position] == '+' || text[position] == '-')) {
    exponentNegative = text[position] == '-';
    ++position;
  }
  if (position >= size || !isDigit(text[position])) return false;
  for (; position < size && isDigit(text[position]); ++position) {
    exponent = exponent * 10 + (text[position] - '0');
    if (exponent > kExponentSaturation) exponent = kExponentSaturation;
  }
  if (exponentNegative) exponent = -exponent;
  return true;
}

}  // namespace

RealConversion convertRealValue(std::string_view text) {
  if (text.size() > kMaxRealLength) return {0.0f, ErrorNumber::InvalidReal};
  std::size_t position = 0;
  ScannedDigits<std::uint64_t, kMaxSignificantDigits> d;
  if (const ErrorNumber error = scanDigits(text, position, d); error != kNoError) return {0.0f, error};
  int exponent = 0;
  if (!scanExponent(text, position, exponent) || position != text.size()) {
    return {0.0f, ErrorNumber::InvalidReal};
  }
  if (!d.anyDigit || d.mantissa == 0) return {0.0f, kNoError};

  double magnitude = 0.0;
  if (!nearestDouble(d.mantissa, d.keptDigits, exponent + d.pointShift, magnitude) ||
      magnitude > kLargestSingle) {
    return {0.0f, ErrorNumber::RealOverflow};
  }
  const float single = static_cast<float>(magnitude);
  // A value rounding to zero is stored as positive zero, whatever its sign.
  if (single == 0.0f) return {0.0f, kNoError};
  return {d.negative ? -single : single, kNoError};
}

ExactRealConversion exactRealValue(std::string_view text) {
  // The same verdict as the binary32 conversion, overflow included.
  if (const ErrorNumber error = convertRealValue(text).error; error != kNoError) return {{}, error};
  std::size_t position = 0;
  ScannedDigits<Int128, kMaxExactDigits> d;
  scanDigits(text, position, d);
  int exponent = 0;
  scanExponent(text, position, exponent);
  if (d.mantissa == 0) return {{}, kNoError};
  if (d.droppedNonZero) {
    d.mantissa = d.mantissa * 10 + 1;
    --d.pointShift;
  }
  ExactValue value;
  value.numerator = d.negative ? -d.mantissa : d.mantissa;
  value.decimalExponent = exponent + d.pointShift;
  if (value.decimalExponent < kLeastExactExponent) {
    // Far below any binary32 and below any other kept value's last digit:
    // only its sign can still decide a rounding.
    value.numerator = d.negative ? -1 : 1;
    value.decimalExponent = kLeastExactExponent;
  }
  return {value, kNoError};
}

}  // namespace vexlan
