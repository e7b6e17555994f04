// Window lengths over every binary32 sample frequency from 100 to 2000 Hz:
// within their bounds and never shrinking as the frequency grows.
//
//   100.0f -> N = 30, M = 6        2000.0f -> N = 600, M = 120
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "analysis/analysis.h"

namespace vexlan {
namespace {

TEST(AnalysisWindowsExhaustiveTest, EveryAcceptedFrequencyStaysWithinTheBoundsAndGrowsMonotonically) {
  std::int32_t previousN = 0;
  std::int32_t previousM = 0;
  for (float f = 100.0f; f <= 2000.0f; f = std::nextafter(f, 3000.0f)) {
    std::int32_t n = 0;
    std::int32_t m = 0;
    deriveAnalysisWindows(f, n, m);
    ASSERT_TRUE(n >= 30 && n <= 600 && m >= 6 && m <= 120 && m < n) << f;
    ASSERT_TRUE(n >= previousN && m >= previousM) << f;
    previousN = n;
    previousM = m;
  }
  EXPECT_EQ(previousN, 600);
  EXPECT_EQ(previousM, 120);
}

}  // namespace
}  // namespace vexlan
