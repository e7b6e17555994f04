// Every finite binary32 value, written as its shortest text, reads back
// exactly as the plain two-step reading gives it: the correctly rounded
// double (strtod here), the overflow test on that double, then the nearest
// binary32, zero positive.  That is the value itself for all but the few
// listed below.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "textio/textio.h"

namespace vexlan {
namespace {

// FLT_MAX as a double: the overflow bound of the reading.
constexpr double kLargestSingle = 3.4028234663852886e38;
// Values handed to one thread at a time.
constexpr std::uint64_t kBlockSize = std::uint64_t{1} << 20;
constexpr std::uint64_t kAllBits = std::uint64_t{1} << 32;
// Failures kept for the report; the count covers all of them.
constexpr std::size_t kMaxKeptFailures = 20;

struct Reading {
  std::uint32_t bits;
  ErrorNumber error;
  bool operator==(const Reading&) const = default;
};

Reading referenceReading(const char* text) {
  const double nearest = std::strtod(text, nullptr);
  if (std::fabs(nearest) > kLargestSingle) return {0, ErrorNumber::RealOverflow};
  const float single = static_cast<float>(nearest);
  return {single == 0.0f ? 0u : std::bit_cast<std::uint32_t>(single), kNoError};
}

struct Outcome {
  std::uint32_t original;
  Reading read;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  char line[96];
  std::snprintf(line, sizeof line, "0x%08x -> 0x%08x error %d", static_cast<unsigned>(o.original),
                static_cast<unsigned>(o.read.bits), static_cast<int>(o.read.error));
  *os << line;
}

struct Results {
  std::mutex mutex;
  std::vector<Outcome> wrong;     // differs from the reference reading
  std::uint64_t wrongCount = 0;
  std::vector<Outcome> changed;   // agrees, but is not the value itself
  std::uint64_t changedCount = 0;
  std::uint64_t finiteCount = 0;
};

void checkBlocks(std::atomic<std::uint64_t>& nextBlock, Results& results) {
  std::vector<Outcome> wrong, changed;
  std::uint64_t wrongCount = 0, changedCount = 0, finiteCount = 0;
  for (;;) {
    const std::uint64_t first = nextBlock.fetch_add(kBlockSize);
    if (first >= kAllBits) break;
    for (std::uint64_t bits = first; bits < first + kBlockSize; ++bits) {
      const auto original = static_cast<std::uint32_t>(bits);
      const float value = std::bit_cast<float>(original);
      if (!std::isfinite(value)) continue;
      ++finiteCount;
      char text[64];
      char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
      *end = '\0';
      const RealConversion conversion =
          convertRealValue(std::string_view(text, static_cast<std::size_t>(end - text)));
      const Reading read{conversion.error == kNoError ? std::bit_cast<std::uint32_t>(conversion.value) : 0u,
                         conversion.error};
      if (read != referenceReading(text)) {
        if (wrongCount++ < kMaxKeptFailures) wrong.push_back({original, read});
      } else if (read != Reading{original, kNoError}) {
        if (changedCount++ < kMaxKeptFailures) changed.push_back({original, read});
      }
    }
  }
  const std::lock_guard lock(results.mutex);
  results.wrong.insert(results.wrong.end(), wrong.begin(), wrong.end());
  results.wrongCount += wrongCount;
  results.changed.insert(results.changed.end(), changed.begin(), changed.end());
  results.changedCount += changedCount;
  results.finiteCount += finiteCount;
}

TEST(RealRoundTripExhaustiveTest, EveryShortestTextReadsAsTheTwoStepReading) {
  std::atomic<std::uint64_t> nextBlock{0};
  Results results;
  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threadCount; ++i) {
    threads.emplace_back([&] { checkBlocks(nextBlock, results); });
  }
  for (std::thread& thread : threads) thread.join();

  // 2^32 patterns less 2 * 2^23 with the exponent field all ones.
  EXPECT_EQ(results.finiteCount, kAllBits - (std::uint64_t{1} << 24));
  EXPECT_EQ(results.wrongCount, 0u);
  EXPECT_EQ(results.wrong, std::vector<Outcome>{});

  // -0 reads as +0; FLT_MAX's shortest text "3.4028235e+38" is a double above
  // the bound; 7.038531e-26 is just above a binary32 midpoint, but its
  // nearest double is the midpoint itself, which ties to the even neighbour.
  std::vector<Outcome> expected = {
      {0x15ae43fd, {0x15ae43fe, kNoError}},
      {0x7f7fffff, {0, ErrorNumber::RealOverflow}},
      {0x80000000, {0x00000000, kNoError}},
      {0x95ae43fd, {0x95ae43fe, kNoError}},
      {0xff7fffff, {0, ErrorNumber::RealOverflow}},
  };
  std::sort(results.changed.begin(), results.changed.end(),
            [](const Outcome& a, const Outcome& b) { return a.original < b.original; });
  EXPECT_EQ(results.changedCount, expected.size());
  EXPECT_EQ(results.changed, expected);
}

}  // namespace
}  // namespace vexlan
