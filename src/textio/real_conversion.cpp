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
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// A longer value is refused outright, whatever it holds.
constexpr std::size_t kMaxRealLength = 100;
// Digits beyond these only move the decimal point; 18 digits always fit in
// 64 bits.
constexpr int kMaxSignificantDigits = 18;
// The exponent stops growing here: far beyond any double, far below int's end.
constexpr int kExponentSaturation = 100000;
// The largest binary32 value, FLT_MAX, written as the double it equals.
constexpr double kLargestSingle = 3.4028234663852886e38;
// Decimal orders of magnitude beyond which the double is surely infinite or
// surely zero (DBL_MAX is below 1e309, half the least denormal above 1e-324).
constexpr int kOrderSurelyTooLarge = 309;
constexpr int kOrderSurelyZero = -326;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The nearest double to mantissa * 10^exponent, mantissa > 0; false when it
// is beyond the double range.
bool nearestDouble(std::uint64_t mantissa, int digitCount, int exponent, double& result) {
  if (mantissa <= kMaxExactMantissa && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    result = exactDecimal(mantissa, exponent);
    return true;
  }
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

RealConversion convertRealValue(std::string_view text) {
  if (text.size() > kMaxRealLength) return {0.0f, ErrorNumber::InvalidReal};
  const std::size_t size = text.size();
  std::size_t position = 0;

  bool negative = false;
  if (position < size && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }

  // Digits and at most one point.  Leading zeros are not significant; each
  // kept digit after the point and each dropped digit before it moves the
  // point by one.
  std::uint64_t mantissa = 0;
  int keptDigits = 0;
  int pointShift = 0;
  bool anyDigit = false;
  bool sawPoint = false;
  for (; position < size; ++position) {
    const char c = text[position];
    if (isDigit(c)) {
      anyDigit = true;
      const int digit = c - '0';
      if (keptDigits == 0 && digit == 0) {
        if (sawPoint) --pointShift;
      } else if (keptDigits < kMaxSignificantDigits) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
        ++keptDigits;
        if (sawPoint) --pointShift;
      } else if (!sawPoint) {
        ++pointShift;
      }
    } else if (c == '.') {
      if (!sawPoint) {
        sawPoint = true;
      } else if (!anyDigit) {
        return {0.0f, ErrorNumber::RealIndefinite};
      } else {
        break;  // left over
      }
    } else {
      break;
    }
  }

  // "E" or "D" with an optional sign, or a bare sign; digits must follow.
  int exponent = 0;
  if (position < size) {
    const char c = text[position];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (letter || c == '+' || c == '-') {
      ++position;
      bool exponentNegative = c == '-';
      if (letter && position < size && (text[position] == '+' || text[position] == '-')) {
        exponentNegative = text[position] == '-';
        ++position;
      }
      if (position >= size || !isDigit(text[position])) return {0.0f, ErrorNumber::InvalidReal};
      for (; position < size && isDigit(text[position]); ++position) {
        exponent = exponent * 10 + (text[position] - '0');
        if (exponent > kExponentSaturation) exponent = kExponentSaturation;
      }
      if (exponentNegative) exponent = -exponent;
    }
  }
  if (position != size) return {0.0f, ErrorNumber::InvalidReal};

  if (!anyDigit || mantissa == 0) return {0.0f, kNoError};

  double magnitude = 0.0;
  if (!nearestDouble(mantissa, keptDigits, exponent + pointShift, magnitude) ||
      magnitude > kLargestSingle) {
    return {0.0f, ErrorNumber::RealOverflow};
  }
  const float single = static_cast<float>(magnitude);
  // A value rounding to zero is stored as positive zero, whatever its sign.
  if (single == 0.0f) return {0.0f, kNoError};
  return {negative ? -single : single, kNoError};
}

}  // namespace vexlan
