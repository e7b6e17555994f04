// The trailing means in double lanes against the extended form, bit for
// bit: 300 random windows of every draw (moving_means_cases.h) for every
// whole sample frequency from 100 to 2000 Hz, about four million windows,
// on every lane set this processor runs, with all cores.
//
//   2000 Hz, any draw, any seed -> every mean and every overflow the same
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "moving_means_cases.h"

namespace vexlan {
namespace {

constexpr int kWindowsPerDraw = 300;

TEST(MovingMeansDifferentialTest, MillionsOfWindowsAtEveryRateGiveTheExtendedFormsBits) {
  std::atomic<int> nextRate{100};
  std::mutex failureLock;
  std::string firstFailure;
  const auto work = [&] {
    auto window = std::make_unique<testing::MeanWindow>();
    for (int rate = nextRate++; rate <= 2000; rate = nextRate++) {
      std::int32_t n = 0, m = 0;
      deriveAnalysisWindows(static_cast<float>(rate), n, m);
      for (int draw = 0; draw < testing::kDrawCount; ++draw) {
        testing::MeanRandom random{(static_cast<std::uint64_t>(rate) << 32) | static_cast<std::uint64_t>(draw)};
        for (int k = 0; k < kWindowsPerDraw; ++k) {
          const std::string failure = testing::checkWindow(*window, random, testing::kDraws[draw], n, m);
          if (failure.empty()) continue;
          const std::lock_guard<std::mutex> lock(failureLock);
          if (firstFailure.empty()) firstFailure = std::to_string(rate) + " Hz: " + failure;
          return;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(firstFailure, "");
}

}  // namespace
}  // namespace vexlan
