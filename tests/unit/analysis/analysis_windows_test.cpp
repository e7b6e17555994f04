// Window lengths: the exact products with the binary32 constants, the
// truncation of N and the rounding of M.
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "analysis/analysis.h"

namespace vexlan {
namespace {

TEST(AnalysisWindowsTest, ConstantsAreTheBinary32Values) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kWindowSeconds), 0x3E99999Au);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kAveragingSeconds), 0x3D75C28Fu);
}

struct WindowCase {
  float sampleFrequency;
  std::int32_t windowSamples;
  std::int32_t averagingSamples;
};

TEST(AnalysisWindowsTest, KnownFrequencies) {
  const WindowCase cases[] = {
      {100.0f, 30, 6},    {125.0f, 37, 7},    {128.0f, 38, 8},    {175.0f, 52, 10},
      {250.0f, 75, 15},   {256.0f, 76, 15},   {500.0f, 150, 30},  {512.0f, 153, 31},
      {1000.0f, 300, 60}, {1024.0f, 307, 61}, {1999.99f, 599, 120}, {2000.0f, 600, 120},
      // Exact product 32.0000005: the double value of 0.3 would give 31.
      {106.666664f, 32, 6},
      // Exact product 30.9999997: rounding it to binary32 would give 31.
      {103.33333f, 30, 6},
  };
  for (const WindowCase& c : cases) {
    std::int32_t n = -1;
    std::int32_t m = -1;
    deriveAnalysisWindows(c.sampleFrequency, n, m);
    EXPECT_EQ(n, c.windowSamples) << c.sampleFrequency << " Hz";
    EXPECT_EQ(m, c.averagingSamples) << c.sampleFrequency << " Hz";
  }
}

TEST(AnalysisWindowsTest, HalvesOf50kPlus25HertzRoundDown) {
  // 0.06 times these frequencies is a half in real arithmetic; the binary32
  // constant lies below 0.06, so the exact product lies below the half.
  for (int f = 125; f <= 1975; f += 50) {
    std::int32_t n = 0;
    std::int32_t m = 0;
    deriveAnalysisWindows(static_cast<float>(f), n, m);
    EXPECT_EQ(m, (f * 6 - 50) / 100) << f << " Hz";  // the half rounded down
  }
}

}  // namespace
}  // namespace vexlan
