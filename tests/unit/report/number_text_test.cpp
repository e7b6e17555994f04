// The report's number texts: the shortest text of a binary32 reads back as
// the same bits; the summary field of a double follows the console's
// rounding, checked against the console's own field for binary32 values.
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(ReportNumberText, ShortestTextsOfCoefficients) {
  const struct {
    std::uint32_t bits;
    const char* text;
  } cases[] = {
      {0x3EBAC3A4, "0.36477387"}, {0x3F800000, "1"},     {0xBF800000, "-1"},
      {0x00000000, "0"},          {0x3E000000, "0.125"}, {0x3727C5AC, "1e-05"},
      {0x00000001, "1e-45"},      {0x7F7FFFFF, "3.4028235e+38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortestFloatText(fromBits(c.bits)), c.text);
    EXPECT_EQ(bitsText(fromBits(c.bits)).size(), 10u);
  }
  EXPECT_EQ(bitsText(fromBits(0x3EBAC3A4)), "0x3EBAC3A4");
  EXPECT_EQ(bitsText(fromBits(0xBF000000)), "0xBF000000");
  EXPECT_EQ(bitsText(fromBits(0x00000001)), "0x00000001");
}

// Every text reads back as its bits: checked by parsing, in [-1, 1] where
// coefficients lie and over the whole range.
TEST(ReportNumberText, ShortestTextReadsBack) {
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t bits = (i % 2 == 0) ? (state % 0x3F800001u) | (state & 0x80000000u) : state;
    const float value = fromBits(bits);
    if (value != value || value - value != 0.0f) continue;  // NaN, infinities
    const std::string text = shortestFloatText(value);
    float back = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), bits) << text;
  }
}

TEST(ReportNumberText, SummaryFieldAgreesWithTheConsoleFieldOnBinary32Values) {
  const float chosen[] = {0.36477387f, -0.25297302f, 1.0f, -1.0f, 0.996f, 0.125f, -0.125f, 0.0f,
                          -0.0f, -0.003f, -0.0004f, 0.005f, 0.0051f, 0.995f, 0.9949f, 0.345f,
                          0.001f, -0.001f, 0.375f, -0.625f, 0.0009999f, 100.0f, -10.0f, 9.995f};
  for (float value : chosen)
    EXPECT_EQ(formatSummaryField(value), formatFixed(value, 5, 2).view()) << value;
  std::uint32_t state = 99;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    const float value = fromBits((state % 0x3F800001u) | (state & 0x80000000u));
    ASSERT_EQ(formatSummaryField(value), formatFixed(value, 5, 2).view()) << value;
  }
}

TEST(ReportNumberText, SummaryFieldOfDoublesNearAHalf) {
  EXPECT_EQ(formatSummaryField(0.125), "  .13");
  EXPECT_EQ(formatSummaryField(0.12499999999999999), "  .12");
  EXPECT_EQ(formatSummaryField(-0.675), " -.68");  // the double lies just above 0.675
  EXPECT_EQ(formatSummaryField(-0.6749999999999999), " -.67");
  EXPECT_EQ(formatSummaryField(0.9999999999), " 1.00");
  EXPECT_EQ(formatSummaryField(-0.004), " -.00");
}

}  // namespace
}  // namespace vexlan::report
