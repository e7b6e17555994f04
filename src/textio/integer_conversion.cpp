// Reads the text of one free-format integer value or repeat factor.
//
//   convertIntegerValue("-16#FA")  -> {-250, kNoError}
//   convertIntegerValue("#fa")     -> {250, kNoError}      (empty radix: 16)
//   convertIntegerValue("+")       -> {0, kNoError}
//   convertIntegerValue("1#2#3")   -> {.., ErrorNumber::MultipleRadix}
//
// A malformed text reports its fault even when its digits would also
// overflow; a second "#" is reported before what the first one introduces.
#include <cstdint>
#include <string_view>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// The accepted magnitude; -2147483648 is refused as well, as on input the
// sign is applied to a magnitude.
constexpr std::uint64_t kMaxMagnitude = 2147483647;
// Magnitudes and radixes stop growing just above every limit they meet.
constexpr std::uint64_t kSaturation = kMaxMagnitude + 1;
// Plain values and the radix itself are decimal.
constexpr std::uint64_t kDecimalRadix = 10;
// "#FA" is hexadecimal.
constexpr std::uint64_t kEmptyRadix = 16;
// From binary up to the ten digits and 26 letters.
constexpr std::uint64_t kMinRadix = 2;
constexpr std::uint64_t kMaxRadix = 36;

// Above every digit of every radix.
constexpr int kNotADigit = 99;

// The value of a digit character in radixes up to 36.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return kNotADigit;
}

std::uint64_t appendDigit(std::uint64_t magnitude, std::uint64_t radix, int digit) {
  const std::uint64_t next = magnitude * radix + static_cast<std::uint64_t>(digit);
  return next > kSaturation ? kSaturation : next;
}

}  // namespace

IntegerConversion convertIntegerValue(std::string_view text) {
  std::size_t start = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    start = 1;
  }

  // The characters themselves first, then the radix marks, then the radix,
  // and the digits against it last.
  std::size_t mark = text.size();
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] != '#' && digitValue(text[i]) == kNotADigit) return {0, ErrorNumber::InvalidInteger};
  }
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] != '#') continue;
    if (mark != text.size()) return {0, ErrorNumber::MultipleRadix};
    mark = i;
  }

  std::uint64_t radix = kDecimalRadix;
  std::size_t digitsStart = start;
  if (mark != text.size()) {
    radix = mark == start ? kEmptyRadix : 0;
    for (std::size_t i = start; i < mark; ++i) {
      const int digit = digitValue(text[i]);
      if (digit >= static_cast<int>(kDecimalRadix)) return {0, ErrorNumber::InvalidInteger};
      radix = appendDigit(radix, kDecimalRadix, digit);
    }
    if (radix < kMinRadix || radix > kMaxRadix) return {0, ErrorNumber::IllegalRadix};
    digitsStart = mark + 1;
  }

  std::uint64_t magnitude = 0;
  for (std::size_t i = digitsStart; i < text.size(); ++i) {
    const int digit = digitValue(text[i]);
    if (static_cast<std::uint64_t>(digit) >= radix) return {0, ErrorNumber::InvalidInteger};
    magnitude = appendDigit(magnitude, radix, digit);
  }

  if (magnitude > kMaxMagnitude) return {0, ErrorNumber::IntegerOverflow};
  const auto value = static_cast<std::int32_t>(magnitude);
  return {negative ? -value : value, kNoError};
}

}  // namespace vexlan
