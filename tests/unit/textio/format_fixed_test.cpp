// Fixed-point fields: rounding half away from zero on the exact decimal
// value, the sign of small negative values, carries into a new digit, other
// widths and decimals, and fields too narrow for their text.
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "textio/textio.h"

namespace vexlan {
namespace {

struct FieldCase {
  float value;
  int width;
  int decimals;
  const char* field;
};

TEST(FormatFixedTest, FieldsOfTheResultLine) {
  const FieldCase cases[] = {
      {0.35f, 5, 2, "  .35"},    {-0.35f, 5, 2, " -.35"},   {1.0f, 5, 2, " 1.00"},
      {-1.0f, 5, 2, "-1.00"},    {0.0f, 5, 2, "  .00"},     {-0.0f, 5, 2, "  .00"},
      {0.5f, 5, 2, "  .50"},     {0.125f, 5, 2, "  .13"},   {-0.125f, 5, 2, " -.13"},
      {0.345f, 5, 2, "  .34"},   {0.005f, 5, 2, "  .00"},   {0.0051f, 5, 2, "  .01"},
      {0.995f, 5, 2, " 1.00"},   {0.9949f, 5, 2, "  .99"},  {0.996f, 5, 2, " 1.00"},
      {0.36477387f, 5, 2, "  .36"}, {-0.25297302f, 5, 2, " -.25"},
      {-0.995f, 5, 2, "-1.00"},  {0.015f, 5, 2, "  .01"},   {0.025f, 5, 2, "  .03"},
      {100.0f, 5, 2, "*****"},   {-10.0f, 5, 2, "*****"},   {9.994f, 5, 2, " 9.99"},
      {9.995f, 5, 2, " 9.99"},   {9.996f, 5, 2, "10.00"},   {-9.996f, 5, 2, "*****"},   {99.99f, 5, 2, "99.99"},   {-9.99f, 5, 2, "-9.99"},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals).view(), c.field) << c.value;
}

TEST(FormatFixedTest, NegativeValuesThatRoundToZero) {
  const FieldCase cases[] = {
      // From 0.001 on the sign stays although the digits round to zero.
      {-0.003f, 5, 2, " -.00"},
      {-0.0049f, 5, 2, " -.00"},
      {-0.001f, 5, 2, " -.00"},  // held as 0.0010000000475
      {-0.005f, 5, 2, " -.00"},  // held as 0.0049999999888
      {-0.0051f, 5, 2, " -.01"},
      // Below 0.001 no sign is shown, like zero.
      {-0.0009999f, 5, 2, "  .00"},
      {-0.0005f, 5, 2, "  .00"},
      {-0.0004f, 5, 2, "  .00"},
      {-FLT_TRUE_MIN, 5, 2, "  .00"},
      {-0.04f, 4, 1, " -.0"},
      {-0.009f, 4, 1, "  .0"},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals).view(), c.field) << c.value;
}

TEST(FormatFixedTest, OtherWidthsAndDecimals) {
  const FieldCase cases[] = {
      {123.456f, 8, 3, " 123.456"},
      {0.5f, 3, 0, " 1."},
      {0.4f, 3, 0, " 0."},
      {0.0f, 2, 0, "0."},
      {1.5f, 3, 0, " 2."},
      {-2.5f, 3, 0, "-3."},
      {0.0625f, 7, 4, "  .0625"},
      {0.00625f, 6, 4, " .0063"},
      // Beyond 7 significant digits the field shows zeros.
      {123456789.0f, 12, 2, "123456800.00"},
      {1.0e10f, 15, 2, " 10000000000.00"},
      {999999.94f, 10, 2, " 999999.90"},  // held as 999999.9375
      {0.99999994f, 9, 6, " 1.000000"},
      {FLT_MAX, 40, 0, "340282300000000000000000000000000000000."},
      {-FLT_MAX, 40, 0, "****************************************"},
      // The exact digits of the smallest normal and subnormal values.
      {FLT_MIN, 40, 38, " .00000000000000000000000000000000000001"},
      {FLT_TRUE_MIN, 40, 38, " .00000000000000000000000000000000000000"},
      {0.1f, 1, 0, "*"},
      {7.0f, 2, 0, "7."},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals).view(), c.field) << c.value;
}

TEST(FormatFixedTest, NonFiniteValuesFillTheField) {
  EXPECT_EQ(formatFixed(std::numeric_limits<float>::infinity(), 5, 2).view(), "*****");
  EXPECT_EQ(formatFixed(std::numeric_limits<float>::quiet_NaN(), 5, 2).view(), "*****");
}

// The double field is the float field's algorithm: every binary32 value,
// widened exactly, gives the same field.  The values near the F5.2 and F9.6
// roundings and the carries are the ones where a second algorithm drifts.
TEST(FormatFixedTest, DoubleFieldOfAWidenedFloatIsTheFloatField) {
  const float starts[] = {0.0f, 0.00049f, 0.00499f, 0.12499f, 0.99499f, 9.99499f, 99.99499f};
  for (const float start : starts) {
    float value = start;
    for (int step = 0; step < 2000; ++step, value = std::nextafter(value, 1000.0f)) {
      for (const float signed_ : {value, -value}) {
        EXPECT_EQ(formatFixed(static_cast<double>(signed_), 5, 2).view(), formatFixed(signed_, 5, 2).view())
            << signed_;
        EXPECT_EQ(formatFixed(static_cast<double>(signed_), 9, 6).view(), formatFixed(signed_, 9, 6).view())
            << signed_;
      }
    }
  }
  EXPECT_EQ(formatFixed(static_cast<double>(FLT_MAX), 40, 0).view(), formatFixed(FLT_MAX, 40, 0).view());
  EXPECT_EQ(formatFixed(static_cast<double>(FLT_TRUE_MIN), 40, 38).view(),
            formatFixed(FLT_TRUE_MIN, 40, 38).view());
}

// Doubles a binary32 cannot hold: the rounding sees their own exact value.
TEST(FormatFixedTest, DoubleFieldsRoundOnTheDoublesExactValue) {
  const struct {
    double value;
    int width, decimals;
    const char* field;
  } cases[] = {
      {0.125, 5, 2, "  .13"},     {0.995, 5, 2, "  .99"},  // 0.99499999999999999556
      {-0.675, 5, 2, " -.68"},    {std::nextafter(0.005, 0.0), 5, 2, "  .00"},  {0.005, 5, 2, "  .01"},
      {-0.0004, 5, 2, "  .00"},   {-0.001, 5, 2, " -.00"}, {99.995, 5, 2, "*****"},
      {9.995, 5, 2, " 9.99"},     {9.9950000000000010, 5, 2, "10.00"},
      {1e300, 40, 0, "****************************************"},
      {DBL_TRUE_MIN, 40, 38, " .00000000000000000000000000000000000000"},
      {std::numeric_limits<double>::infinity(), 5, 2, "*****"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFixed(c.value, c.width, c.decimals).view(), c.field) << c.value;
}

}  // namespace
}  // namespace vexlan
