// The number texts of the report.
//
//   shortestFloatText(0.36477387f)  -> "0.36477387"
//   shortestFloatText(-1.0f)        -> "-1"
//   bitsText(-0.5f)                 -> "0xBF000000"
//   formatSummaryField(0.125)       -> "  .13"
//   formatSummaryField(-0.0004)     -> "  .00"   (no sign below 0.001, as the console)
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "report/report.h"

namespace vexlan::report {
namespace {

// Enough for any shortest binary32 or binary64 text ("-2.2250738585072014e-308").
constexpr int kShortestTextCapacity = 32;
// Fraction digits that hold the exact decimal value of every double: the
// smallest subnormal, 2^-1074, has 1074 of them.
constexpr int kExactFractionDigits = 1074;
constexpr int kFieldWidth = 5;
constexpr int kFieldDecimals = 2;

}  // namespace

// std::to_chars without a format gives the shortest text that reads back as
// the same value, in plain or exponent form, whichever is shorter.
std::string shortestFloatText(float value) {
  char text[kShortestTextCapacity];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string shortestDoubleText(double value) {
  char text[kShortestTextCapacity];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string bitsText(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
  return text;
}

// The same rules as the console's field for a binary32 value, on a double:
// the exact decimal expansion (printf gives it in full at this precision) is
// cut after the second decimal and rounded up when the next digit is 5 or
// more, which is rounding half away from zero on the exact value.
std::string formatSummaryField(double value) {
  if (!std::isfinite(value)) return std::string(kFieldWidth, '*');
  const double magnitude = std::fabs(value);
  if (magnitude < 0.001) return "  .00";
  std::string exact(kExactFractionDigits + 400, '\0');
  const int length = std::snprintf(exact.data(), exact.size(), "%.*f", kExactFractionDigits, magnitude);
  exact.resize(static_cast<std::size_t>(length));
  const std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, kFieldDecimals);
  if (exact[point + 1 + kFieldDecimals] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
  }
  std::string integerPart = digits.substr(0, digits.size() - kFieldDecimals);
  integerPart.erase(0, integerPart.find_first_not_of('0'));  // no leading zero
  std::string text = (value < 0 ? "-" : "") + integerPart + "." + digits.substr(digits.size() - kFieldDecimals);
  if (text.size() > kFieldWidth) return std::string(kFieldWidth, '*');
  return std::string(kFieldWidth - text.size(), ' ') + text;
}

}  // namespace vexlan::report
