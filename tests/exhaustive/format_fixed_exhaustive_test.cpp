// Every binary32 value from -1 to +1 against an independent exact
// computation of its five-character result field.
//
//   0x3E000000 (0.125)       -> "  .13"   (the half goes away from zero)
//   0xBB83126F (-0.004)      -> " -.00"   (at least 0.001: signed)
//   0xBA03126F (-0.0005)     -> "  .00"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "textio/textio.h"

namespace vexlan {
namespace {

// Bits of +1.0; every magnitude up to it is checked, with either sign.
constexpr std::uint32_t kOneBits = 0x3F800000u;
// Values handed to a thread at a time.
constexpr std::uint32_t kChunk = 1u << 20;

// The field from exact integer arithmetic on |v| = significand x 2^-shift:
// hundredths = floor(100 |v| + 1/2), and whether |v| >= 1/1000.
std::string referenceField(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
  const int biased = static_cast<int>(magnitudeBits >> 23);
  std::uint64_t significand = magnitudeBits & 0x7FFFFFu;
  if (biased != 0) significand |= 0x800000u;
  // Magnitudes up to 1 have 2^-shift with shift >= 23.
  const int shift = 150 - (biased == 0 ? 1 : biased);

  std::uint64_t hundredths = 0;
  bool atLeastThousandth = false;
  if (shift < 40) {
    const std::uint64_t scale = std::uint64_t{1} << shift;
    hundredths = (200 * significand + scale) / (2 * scale);
    atLeastThousandth = 1000 * significand >= scale;
  }
  // Below 2^-40 the magnitude is under 2^-16: no hundredth, no thousandth.

  std::string text;
  if (negative && atLeastThousandth) text += '-';
  if (hundredths >= 100) text += std::to_string(hundredths / 100);
  text += '.';
  text += static_cast<char>('0' + hundredths % 100 / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return std::string(5 - text.size(), ' ') + text;
}

TEST(FormatFixedExhaustiveTest, EveryValueFromMinusOneToOne) {
  // Magnitude bits 0 to kOneBits, each with both signs.
  const std::uint64_t total = 2 * (std::uint64_t{kOneBits} + 1);
  std::atomic<std::uint64_t> nextStart{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex reportLock;
  std::vector<std::string> firstMismatches;

  auto work = [&] {
    for (;;) {
      const std::uint64_t start = nextStart.fetch_add(kChunk);
      if (start >= total) return;
      const std::uint64_t end = std::min<std::uint64_t>(start + kChunk, total);
      for (std::uint64_t index = start; index < end; ++index) {
        const std::uint32_t magnitude = static_cast<std::uint32_t>(index >> 1);
        const std::uint32_t bits = magnitude | ((index & 1) != 0 ? 0x80000000u : 0u);
        const FixedField field = formatFixed(std::bit_cast<float>(bits), 5, 2);
        const std::string expected = referenceField(bits);
        if (field.view() != expected) {
          if (mismatches.fetch_add(1) < 20) {
            char line[96];
            std::snprintf(line, sizeof line, "0x%08X: got \"%.*s\", expected \"%s\"", bits,
                          field.width, field.text, expected.c_str());
            const std::lock_guard<std::mutex> lock(reportLock);
            firstMismatches.emplace_back(line);
          }
        }
      }
    }
  };

  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  for (const std::string& line : firstMismatches) ADD_FAILURE() << line;
  EXPECT_EQ(mismatches.load(), 0u);
}

TEST(FormatFixedExhaustiveTest, ReferenceAgreesWithKnownFields) {
  EXPECT_EQ(referenceField(0x3E000000u), "  .13");
  EXPECT_EQ(referenceField(0xBE000000u), " -.13");
  EXPECT_EQ(referenceField(0x3F800000u), " 1.00");
  EXPECT_EQ(referenceField(0xBF800000u), "-1.00");
  EXPECT_EQ(referenceField(std::bit_cast<std::uint32_t>(0.995f)), " 1.00");
  EXPECT_EQ(referenceField(std::bit_cast<std::uint32_t>(0.345f)), "  .34");
  EXPECT_EQ(referenceField(std::bit_cast<std::uint32_t>(-0.003f)), " -.00");
  EXPECT_EQ(referenceField(std::bit_cast<std::uint32_t>(-0.0004f)), "  .00");
  EXPECT_EQ(referenceField(0x80000000u), "  .00");
}

}  // namespace
}  // namespace vexlan
