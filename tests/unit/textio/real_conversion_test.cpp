// Real values: the syntax with its exponent forms, the 18 kept digits, the
// rounding through the nearest double, the overflow bound, denormals, and
// the stops for texts that do not fit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "textio/textio.h"

namespace vexlan {
namespace {

// One text and either the bits of the binary32 it reads as, or its stop.
struct RealCase {
  std::string text;
  std::uint32_t bits;
  ErrorNumber error = kNoError;
};

constexpr std::uint32_t kZero = 0x00000000;
constexpr std::uint32_t kOne = 0x3f800000;
constexpr std::uint32_t k250 = 0x437a0000;
constexpr std::uint32_t kLargest = 0x7f7fffff;  // FLT_MAX

RealCase fails(std::string text, ErrorNumber error) { return {std::move(text), 0, error}; }

void expectCases(const RealCase* begin, const RealCase* end) {
  for (const RealCase* c = begin; c != end; ++c) {
    const RealConversion result = convertRealValue(c->text);
    EXPECT_EQ(result.error, c->error) << '"' << c->text << '"';
    if (c->error == kNoError && result.error == kNoError) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(result.value), c->bits)
          << '"' << c->text << "\" read as " << result.value;
    }
  }
}

TEST(RealConversionTest, SignsPointsAndExponentForms) {
  const RealCase cases[] = {
      {"500", 0x43fa0000},
      {"+500", 0x43fa0000},
      {"-0.25", 0xbe800000},
      {"5.", 0x40a00000},
      {".5", 0x3f000000},
      {"+.5", 0x3f000000},
      {"123.456", 0x42f6e979},
      {"-98.7654321", 0xc2c587e7},
      {"0.1", 0x3dcccccd},
      {"2.5e2", k250},
      {"2.5E+2", k250},
      {"2.5d2", k250},
      {"2.5D+2", k250},
      {"2.5+2", k250},
      {"25000e-2", k250},
      {"2500D-1", k250},
      {"1.5-3", 0x3ac49ba6},
      {"-1.5-3", 0xbac49ba6},
      {"1.5e-3", 0x3ac49ba6},
      {"-2.5-1", 0xbe800000},
      {"2000.00001", 0x44fa0000},  // below half a binary32 step above 2000
      {"2000.0001", 0x44fa0001},
      {"16777217", 0x4b800000},    // halfway: ties to even
      {"1e30", 0x7149f2ca},
      {"1e-30", 0x0da24260},
      {"2.5e10", 0x50ba43b7},
      {"9007199254740993", 0x5a000000},
      {"9007199254740993e-5", 0x51a7c5ac},
      {"1234567890123456789012345", 0x6782b708},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, ValuesWithoutDigitsAndZerosArePositiveZero) {
  const RealCase cases[] = {
      {".", kZero},    {"+", kZero},   {"-", kZero},      {"E5", kZero},
      {"e-5", kZero},  {"D5", kZero},  {"-.E5", kZero},   {"+.d+5", kZero},
      {"-0", kZero},   {"-0.0", kZero}, {"-0e5", kZero},  {"0000", kZero},
      {"-000.000e-99", kZero},
      // A sign and digits after a sign-only start are the exponent form.
      {"-+5", kZero},  {"--1", kZero}, {".-3", kZero},
      // Too small for a denormal: zero, and positive even from a negative.
      {"7e-46", kZero}, {"-1e-50", kZero}, {"1e-325", kZero}, {"1e-400", kZero}, {"-1e-99999999999", kZero},
      {"0e99999999999", kZero},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, TextsThatDoNotFitStop) {
  const RealCase cases[] = {
      fails("..", ErrorNumber::RealIndefinite),
      fails("-..", ErrorNumber::RealIndefinite),
      fails("..5", ErrorNumber::RealIndefinite),
      fails("+..x", ErrorNumber::RealIndefinite),
      fails("1..", ErrorNumber::InvalidReal),    // the second point follows a digit
      fails(".5.", ErrorNumber::InvalidReal),
      fails("1.2.3", ErrorNumber::InvalidReal),
      fails("1.5E3.2", ErrorNumber::InvalidReal),
      fails("500Hz", ErrorNumber::InvalidReal),
      fails("abc", ErrorNumber::InvalidReal),
      fails("a..", ErrorNumber::InvalidReal),
      fails("1E", ErrorNumber::InvalidReal),
      fails("1e+", ErrorNumber::InvalidReal),
      fails("E", ErrorNumber::InvalidReal),
      fails("-d-", ErrorNumber::InvalidReal),
      fails("1.5-", ErrorNumber::InvalidReal),
      fails("1+", ErrorNumber::InvalidReal),
      fails("1e5e", ErrorNumber::InvalidReal),
      fails("1e5+3", ErrorNumber::InvalidReal),
      fails("1ee5", ErrorNumber::InvalidReal),
      fails("1e+-5", ErrorNumber::InvalidReal),
      fails("0x10", ErrorNumber::InvalidReal),
      fails("inf", ErrorNumber::InvalidReal),
      fails("nan", ErrorNumber::InvalidReal),
      fails("1,5", ErrorNumber::InvalidReal),
      fails("1\xe9", ErrorNumber::InvalidReal),
      fails(std::string("1\0", 2), ErrorNumber::InvalidReal),
      fails("1e39", ErrorNumber::RealOverflow),
      fails("-1e39", ErrorNumber::RealOverflow),
      fails("1e99999999999999999999", ErrorNumber::RealOverflow),
      fails("1e400", ErrorNumber::RealOverflow),
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, LengthLimitIsOneHundredCharacters) {
  const std::string hundred = "1." + std::string(98, '0');
  const std::string hundredAndOne = hundred + "0";
  const RealCase cases[] = {
      {hundred, kOne},
      fails(hundredAndOne, ErrorNumber::InvalidReal),
      // The length is judged before anything else in the text.
      fails(".." + std::string(99, '0'), ErrorNumber::InvalidReal),
      fails("1" + std::string(100, '0'), ErrorNumber::InvalidReal),
      fails(std::string(101, 'x'), ErrorNumber::InvalidReal),
      // Leading zeros do not count as digits, but do count as characters.
      {std::string(97, '0') + "1.5", 0x3fc00000},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, DigitsBeyondTheEighteenthAreDropped) {
  // 1 + 2^-24 + 2^-53 is halfway between the two doubles around it; just
  // above it the double lies above the binary32 midpoint 1 + 2^-24 and reads
  // as 1 + 2^-23, at or below it the double is that midpoint and reads as 1.
  const RealCase cases[] = {
      {"1.00000005960464489", 0x3f800001},   // 18 digits, above
      {"1.00000005960464488", kOne},         // 18 digits, below
      {"1.000000059604644889", kOne},        // the 19th digit is dropped, not rounded
      {"1.00000005960464488999999999", kOne},
      {"000001.000000059604644889", kOne},   // leading zeros are not significant
      {"0.000001000000059604644889e6", kOne},
      // The same near 2^64: the dropped integer digits still scale the value.
      {"18446745173221181490", 0x5f800000},
      {"184467451732211815e2", 0x5f800001},
      {"18446745173221181490.999", 0x5f800000},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, RoundsThroughTheNearestDouble) {
  const RealCase cases[] = {
      // The double of the text is the binary32 midpoint itself: ties to even.
      {"1.0000000596046448", kOne},
      // Its shortest text reads back one step higher through the double.
      {"7.038531e-26", 0x15ae43fe},
      {"-7.038531e-26", 0x95ae43fe},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, OverflowIsJudgedOnTheDouble) {
  const RealCase cases[] = {
      {"3.4028234663852886e38", kLargest},
      {"-3.4028234663852886e38", 0xff7fffff},
      {"3.4028234663852887e38", kLargest},   // the same double
      {"340282346638528859811704183484516925440", kLargest},
      fails("3.4028234663852889e38", ErrorNumber::RealOverflow),  // the next double
      fails("3.4028235e38", ErrorNumber::RealOverflow),
      fails("-3.4028235e38", ErrorNumber::RealOverflow),
      fails("3.4028235677973366e38", ErrorNumber::RealOverflow),
      fails("1.7976931348623157e308", ErrorNumber::RealOverflow),
      fails("9.9e308", ErrorNumber::RealOverflow),
      fails("1e309", ErrorNumber::RealOverflow),
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(RealConversionTest, DenormalsAreKept) {
  const RealCase cases[] = {
      {"1.4e-45", 0x00000001},
      {"1e-45", 0x00000001},
      {"7.1e-46", 0x00000001},
      {"-1.4e-45", 0x80000001},
      {"2.8e-45", 0x00000002},
      {"1.1754942e-38", 0x007fffff},
      {"1.17549435e-38", 0x00800000},   // the least normal value
      {"4.9406564584124654e-324", kZero},  // a denormal double, no binary32
  };
  expectCases(std::begin(cases), std::end(cases));
}

// The integer rounding behind 16 to 18 significant digits: against strtod
// on the same decimal, ties and the ends of its power range included.
TEST(RealConversionTest, IntegerRoundingGivesTheNearestDouble) {
  const auto expectNearest = [](std::uint64_t mantissa, int power) {
    double result = 0.0;
    ASSERT_TRUE(nearestDoubleByIntegers(mantissa, power, result)) << mantissa << "e" << power;
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(power);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(result),
              std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  };
  const struct {
    std::uint64_t mantissa;
    int power;
  } cases[] = {
      {9007199254740993, 0},       // 2^53 + 1: halfway, to the even 2^53
      {9007199254740995, 0},       // halfway, to the even 2^53 + 4
      {90071992547409930, -1},     // the same tie, by division
      {90071992547409931, -1},     // just above it
      {12345678901234567, -16},    // a %.17g text
      {999999999999999999, 27},    // the largest product
      {1, -27},                    // the smallest quotient
      {100000000000000000, -27},
      {17976931348623157, 27},
  };
  for (const auto& c : cases) expectNearest(c.mantissa, c.power);
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<std::uint64_t> mantissa(1, 999999999999999999);
  std::uniform_int_distribution<int> power(-27, 27);
  for (int i = 0; i < 200000 && !HasFailure(); ++i) expectNearest(mantissa(random), power(random));
  double unused = 0.0;
  EXPECT_FALSE(nearestDoubleByIntegers(1, 28, unused));
  EXPECT_FALSE(nearestDoubleByIntegers(1, -28, unused));
  EXPECT_FALSE(nearestDoubleByIntegers(0, 0, unused));
}

// The value the reading specifies for digits, a point after `pointAt` of
// them and an exponent: the first 18 significant digits through strtod.
RealCase truncatedReference(const std::string& digits, std::size_t pointAt, int exponent) {
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos) return {"", 0};
  const std::string kept = digits.substr(firstSignificant, 18);
  const long scale = static_cast<long>(pointAt) - static_cast<long>(firstSignificant) -
                     static_cast<long>(kept.size()) + exponent;
  const std::string text = kept + "e" + std::to_string(scale);
  const double nearest = std::strtod(text.c_str(), nullptr);
  if (std::fabs(nearest) > 3.4028234663852886e38) return fails("", ErrorNumber::RealOverflow);
  const float single = static_cast<float>(nearest);
  return {"", single == 0.0f ? 0u : std::bit_cast<std::uint32_t>(single)};
}

TEST(RealConversionTest, ManyDigitTextsAgreeWithTheTruncatedReading) {
  // Short and long digit strings, so that both the exact double path and
  // the general one are taken, around the edges of both ranges.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> digitCount(1, 30), digit(0, 9), exponent(-70, 70);
  std::uniform_int_distribution<int> form(0, 3);
  for (int i = 0; i < 200000; ++i) {
    std::string digits;
    const int count = digitCount(random);
    for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + digit(random));
    const std::size_t pointAt = std::uniform_int_distribution<std::size_t>(0, digits.size())(random);
    const int power = form(random) == 0 ? exponent(random) * 5 : exponent(random);
    std::string text = digits.substr(0, pointAt) + "." + digits.substr(pointAt);
    const char* exponentForms[] = {"e", "D", "E", ""};
    const char* letter = exponentForms[form(random)];
    if (*letter != '\0' || power != 0) {
      text += letter + std::string(power >= 0 ? "+" : "") + std::to_string(power);
    }
    RealCase expected = truncatedReference(digits, pointAt, power);
    expected.text = text;
    expectCases(&expected, &expected + 1);
    if (HasFailure()) break;
  }
}

// The exact form of a value's text: its digits as the numerator, the power
// of ten, and the stops of the binary32 conversion.
TEST(ExactRealValueTest, DigitsPowerOfTenAndStops) {
  struct Case {
    std::string text;
    const char* numerator;  // decimal
    int decimalExponent;
    ErrorNumber error = kNoError;
  };
  const std::string digits40 = "1234567890123456789012345678901234567890";
  const Case cases[] = {
      {"2.5e-3", "25", -4},
      {"-.5+1", "-5", 0},
      {"20.020", "20020", -3},
      {"-0.000125", "-125", -6},
      {"7.D2", "7", 2},
      {"0", "0", 0},
      {"-0.0e5", "0", 0},
      {"", "0", 0},  // no digit: zero, as the conversion takes it
      // 37 digits are kept; a dropped digit that is not zero leaves a last 1.
      {digits40.substr(0, 1) + "." + digits40.substr(1), "12345678901234567890123456789012345671", -37},
      {"0." + digits40, "12345678901234567890123456789012345671", -38},
      {"1.234567890123456789012345678901234567000", "1234567890123456789012345678901234567", -36},
      {"1.000000000000000000000000000000000000000000001", "10000000000000000000000000000000000001", -37},
      {"1e-99999", "1", -400},  // far below any binary32: its sign alone is kept
      {"-1e-500", "-1", -400},
      {"1e39", "0", 0, ErrorNumber::RealOverflow},
      {"1.2.3", "0", 0, ErrorNumber::InvalidReal},
      {"..5", "0", 0, ErrorNumber::RealIndefinite},
      {"500Hz", "0", 0, ErrorNumber::InvalidReal},
  };
  const auto decimal = [](Int128 n) {
    if (n == 0) return std::string("0");
    std::string text;
    const bool negative = n < 0;
    for (; n != 0; n /= 10) text.insert(text.begin(), static_cast<char>('0' + (negative ? -(n % 10) : n % 10)));
    return negative ? "-" + text : text;
  };
  for (const Case& c : cases) {
    const ExactRealConversion result = exactRealValue(c.text);
    EXPECT_EQ(result.error, c.error) << '"' << c.text << '"';
    if (c.error != kNoError) continue;
    EXPECT_EQ(decimal(result.value.numerator), c.numerator) << '"' << c.text << '"';
    EXPECT_EQ(result.value.decimalExponent, c.numerator == std::string("0") ? 0 : c.decimalExponent) << c.text;
    EXPECT_EQ(result.value.denominator, 1) << c.text;
    EXPECT_EQ(result.value.binaryExponent, 0) << c.text;
  }
}

}  // namespace
}  // namespace vexlan
