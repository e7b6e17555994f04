// The number texts of the report.
//
//   shortestFloatText(0.36477387f)  -> "0.36477387"
//   shortestFloatText(-1.0f)        -> "-1"
//   bitsText(-0.5f)                 -> "0xBF000000"
//   formatSummaryField(0.125)       -> "  .13"
//   formatSummaryField(-0.0004)     -> "  .00"   (no sign below 0.001, as the console)
#include <bit>
#include <charconv>
#include <cstdio>
#include <string>

#include "report/writers.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

// Enough for any shortest binary32 or binary64 text ("-2.2250738585072014e-308").
constexpr int kShortestTextCapacity = 32;
// The console's field of the coefficient, F5.2, for the summaries too.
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

std::string formatSummaryField(double value) {
  return std::string(formatFixed(value, kFieldWidth, kFieldDecimals).view());
}

}  // namespace vexlan::report
