// The trailing means in double lanes against the extended form, bit for
// bit, on every lane set this processor runs: one random window for every
// whole sample frequency from 100 to 2000 Hz, the draws taken in turn (the
// exhaustive suite takes hundreds of each draw per frequency).
//
//   1000 Hz (N 300, M 60), small integers  -> the same 241 means
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "analysis/analysis.h"
#include "moving_means_cases.h"

namespace vexlan {
namespace {

using testing::checkWindow;
using testing::Draw;
using testing::kDraws;
using testing::MeanRandom;
using testing::MeanWindow;

TEST(MovingMeansTest, EveryLaneSetStoresTheExtendedFormsBitsAtEveryRate) {
  auto window = std::make_unique<MeanWindow>();
  for (int rate = 100; rate <= 2000; ++rate) {
    std::int32_t n = 0, m = 0;
    deriveAnalysisWindows(static_cast<float>(rate), n, m);
    const Draw draw = kDraws[rate % testing::kDrawCount];
    MeanRandom random{static_cast<std::uint64_t>(rate)};
    ASSERT_EQ(checkWindow(*window, random, draw, n, m), "") << rate << " Hz, draw " << static_cast<int>(draw);
  }
}

// Where the proof is sharpest: a single step whose exact sum is a tie, or
// one unit of the extended format beside it, and the signs of zero sums.
struct StepCase {
  const char* name;
  float first, second;  // the differences, M = 2: mean 2 = store(store(q1) + q2)
};
constexpr StepCase kStepCases[] = {
    {"exact tie, even below", 1.0f, 0x1p-23f},              // 0.5 + 2^-24: ties to 0.5
    {"exact tie, even above", 1.0f + 0x1p-23f, 0x1p-23f},   // ties up
    {"beside a tie", 1.0f, 0x1p-23f + 0x1p-46f},
    {"cancelling to +0", 3.0f, -3.0f},
    {"zeros of both signs", -0.0f, -0.0f},
    {"subnormal sum", 0x1p-148f, -0x1p-149f},
    {"at the overflow threshold", 0x1.fffffep127f, 0x1p104f},
};

TEST(MovingMeansTest, StepsAtTheBoundariesStoreTheExtendedFormsBits) {
  auto w = std::make_unique<MeanWindow>();
  for (const StepCase& c : kStepCases) {
    w->quotients[1] = Extended(c.first) / Extended(2);
    w->quotients[2] = Extended(c.second) / Extended(2);
    const bool expectedFinite =
        rebuildMovingMeansWith(MeanLanes::ExtendedForm, w->terms, w->quotients, 2, 2, w->expected);
    for (const MeanLanes lanes : {MeanLanes::Baseline, MeanLanes::Avx2, MeanLanes::Avx512}) {
      if (!meanLanesAvailable(lanes)) continue;
      EXPECT_EQ(rebuildMovingMeansWith(lanes, w->terms, w->quotients, 2, 2, w->got), expectedFinite)
          << c.name << ", " << nameOf(lanes);
      if (expectedFinite) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(w->got[2]), std::bit_cast<std::uint32_t>(w->expected[2]))
            << c.name << ", " << nameOf(lanes);
      }
    }
  }
}

// s = -3 * 2^-54, q = 1 + 2^-24 + 2^-52 (a double): the double sum rounds
// onto the midpoint 1 + 2^-24 and r - s gives back q, as if exact, while
// the exact sum lies above the midpoint; only r - q != s shows it.
TEST(MovingMeansTest, AnInexactSumThatLooksExactFromOneSideIsRedone) {
  auto w = std::make_unique<MeanWindow>();
  w->quotients[1] = Extended(-0x3p-54f);
  w->quotients[2] = Extended(1.0f) + Extended(0x1p-24f) + Extended(0x1p-52f);
  for (const MeanLanes lanes :
       {MeanLanes::ExtendedForm, MeanLanes::Baseline, MeanLanes::Avx2, MeanLanes::Avx512}) {
    if (!meanLanesAvailable(lanes)) continue;
    ASSERT_TRUE(rebuildMovingMeansWith(lanes, w->terms, w->quotients, 2, 2, w->got));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(w->got[2]), 0x3F800001u) << nameOf(lanes);  // 1 + 2^-23
  }
}

// Pairs of terms (M = 2) crafted so that the extended sum of a binary32 s
// and q lies a hair off a rounding boundary, or off zero, where the double
// sum lands on it: q = h + delta with h half a binary32 unit of s (a
// midpoint) or -s (cancellation), and delta far below double's precision.
// Each lane set's test must hand these to the extended form.
TEST(MovingMeansTest, SumsAHairOffABoundaryStoreTheExtendedFormsBits) {
  auto w = std::make_unique<MeanWindow>();
  MeanRandom random{7};
  constexpr int kN = kMaxWindowSamples;
  for (int round = 0; round < 200; ++round) {
    for (int j = 1; j + 1 <= kN; j += 2) {
      const float sum = testing::floatOf(static_cast<std::uint32_t>(random.below(2)),
                                         static_cast<std::uint32_t>(60 + random.below(130)),
                                         static_cast<std::uint32_t>(random.next()));
      const int exponent = static_cast<int>((std::bit_cast<std::uint32_t>(sum) >> 23) & 0xFF) - 127;
      const float halfUnit = std::ldexp(1.0f, exponent - 24) * static_cast<float>(2 * random.below(4) + 1);
      const float boundary = random.below(3) == 0 ? -sum : (random.below(2) == 0 ? halfUnit : -halfUnit);
      // 2^-55 to 2^-75 of s: below double's unit, above or near extended's.
      const float hair = std::ldexp(random.below(2) == 0 ? 1.0f : -1.0f, exponent - 55 - random.below(21));
      w->quotients[j] = Extended(sum);
      w->quotients[j + 1] = Extended(boundary) + Extended(hair);
    }
    rebuildMovingMeansWith(MeanLanes::ExtendedForm, w->terms, w->quotients, kN, 2, w->expected);
    for (const MeanLanes lanes : {MeanLanes::Baseline, MeanLanes::Avx2, MeanLanes::Avx512}) {
      if (!meanLanesAvailable(lanes)) continue;
      rebuildMovingMeansWith(lanes, w->terms, w->quotients, kN, 2, w->got);
      for (int i = 2; i <= kN; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(w->got[i]), std::bit_cast<std::uint32_t>(w->expected[i]))
            << nameOf(lanes) << ", round " << round << ", mean " << i;
    }
  }
}

}  // namespace
}  // namespace vexlan
