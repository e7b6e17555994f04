// The software form of the extended format against the x87 hardware, bit for
// bit: every extended result (significand, exponent, sign) and every stored
// binary32 result, for 10^8 random operand sets per step, for every pair of
// a targeted set of operands, and for the window sizes of every binary32
// sample frequency from 100 to 2000 Hz.  Only where long double is x87
// extended; elsewhere the tests report themselves skipped.
//
//   sum        a + b      b within 2^70 of a, or anywhere
//   product    a * b      results near the subnormal range and near overflow
//   mean term  a + b / m  m from 6 to 120 (now and then any 32-bit integer)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "extended_steps.h"

namespace vexlan {
namespace {

using testing::exactOf;
using testing::extendedIn;
using testing::nameOf;
using testing::Step;

#if LDBL_MANT_DIG == 64

constexpr std::uint64_t kRandomOperandSets = 100'000'000;
// Operand sets handed to a thread at a time; each chunk has its own seed,
// so a run is the same whatever the number of threads.
constexpr std::uint64_t kChunk = 1u << 20;

struct Operands {
  float a;
  float b;
  std::int32_t m;
};

// splitmix64: fast, and every chunk's sequence is fixed by its seed.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Significand bits: one time in two random, else a pattern that makes ties
// and carries likely.
std::uint32_t fractionBits(Random& random) {
  const std::uint32_t patterns[] = {0,        1,        0x7FFFFF, 0x400000,
                                    0x400001, 0x3FFFFF, 0x555555, 0x2AAAAB};
  const std::uint64_t draw = random.next();
  if ((draw & 1) != 0) return static_cast<std::uint32_t>(draw >> 8) & 0x7FFFFFu;
  return patterns[(draw >> 1) % std::size(patterns)];
}

float withField(Random& random, int biasedExponent) {
  const auto field = static_cast<std::uint32_t>(std::clamp(biasedExponent, 0, 254));
  const std::uint32_t sign = (random.next() & 1) != 0 ? 0x80000000u : 0u;
  return std::bit_cast<float>(sign | field << 23 | fractionBits(random));
}

int fieldOf(float value) {
  return static_cast<int>((std::bit_cast<std::uint32_t>(value) >> 23) & 0xFFu);
}

float anyFinite(Random& random) { return withField(random, random.below(255)); }

// A value whose exponent lies within `spread` of `field` (a small spread one
// time in two).
float near(Random& random, int field, int spread) {
  const int reach = random.below(2) == 0 ? 3 : spread;
  return withField(random, field + random.below(2 * reach + 1) - reach);
}

Operands sumOperands(Random& random) {
  const float a = anyFinite(random);
  const float b = random.below(8) == 0 ? anyFinite(random) : near(random, fieldOf(a), 70);
  return {a, b, 1};
}

// The result's biased exponent near 0 (subnormal), near 254 (overflow) or
// anywhere: fieldA + fieldB - 127 for a product, fieldA - fieldB + 127 for a
// quotient.
int targetField(Random& random) {
  switch (random.below(3)) {
    case 0: return random.below(61) - 40;
    case 1: return 254 + random.below(7) - 3;
    default: return random.below(255);
  }
}

Operands productOperands(Random& random) {
  const float a = anyFinite(random);
  return {a, withField(random, targetField(random) - fieldOf(a) + 127), 1};
}

Operands quotientOperands(Random& random) {
  const float a = anyFinite(random);
  float b = withField(random, fieldOf(a) + 127 - targetField(random));
  if (b == 0.0f) b = 1.0f;  // the analysis never divides by zero
  return {a, b, 1};
}

Operands meanTermOperands(Random& random) {
  const float mean = anyFinite(random);
  std::int32_t m = 6 + random.below(115);
  if (random.below(16) == 0) m = static_cast<std::int32_t>(random.next() % 0x7FFFFFFFu) + 1;
  // The quotient b / m of the size of the mean, give or take 2^70.
  const float b = random.below(8) == 0 ? anyFinite(random) : near(random, fieldOf(mean) + 5, 70);
  return {mean, b, m};
}

std::string describe(Step step, const Operands& o) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: a 0x%08X, b 0x%08X, m %d", nameOf(step),
                std::bit_cast<std::uint32_t>(o.a), std::bit_cast<std::uint32_t>(o.b), o.m);
  return line;
}

// Both forms on one operand set; a mismatch gives its description.
bool sameInBothForms(Step step, const Operands& o) {
  const SoftExtended soft = extendedIn<SoftExtended>(step, o.a, o.b, o.m);
  const long double hard = extendedIn<long double>(step, o.a, o.b, o.m);
  return exactOf(soft) == exactOf(hard) &&
         std::bit_cast<std::uint32_t>(static_cast<float>(soft)) ==
             std::bit_cast<std::uint32_t>(static_cast<float>(hard));
}

// Calls work(first, end, mismatches) over [0, total) in chunks, on all
// cores; collects the first mismatches.
struct Mismatches {
  std::mutex lock;
  std::vector<std::string> first;
  std::atomic<std::uint64_t> count{0};
  void add(const std::string& text) {
    if (count.fetch_add(1) < 10) {
      const std::lock_guard<std::mutex> guard(lock);
      first.push_back(text);
    }
  }
};

void inChunks(std::uint64_t total, const std::function<void(std::uint64_t, std::uint64_t)>& work) {
  std::atomic<std::uint64_t> nextStart{0};
  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      for (;;) {
        const std::uint64_t start = nextStart.fetch_add(kChunk);
        if (start >= total) return;
        work(start, std::min(start + kChunk, total));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void expectNoMismatch(const Mismatches& mismatches) {
  for (const std::string& text : mismatches.first) ADD_FAILURE() << text;
  EXPECT_EQ(mismatches.count.load(), 0u);
}

struct RandomCase {
  Step step;
  Operands (*operands)(Random&);
};

void PrintTo(const RandomCase& c, std::ostream* out) { *out << nameOf(c.step); }

class ExtendedDifferentialTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(ExtendedDifferentialTest, RandomOperandsGiveTheSameBits) {
  const RandomCase c = GetParam();
  Mismatches mismatches;
  inChunks(kRandomOperandSets, [&](std::uint64_t start, std::uint64_t end) {
    Random random{0x5EED0000u + static_cast<std::uint64_t>(c.step) * 0x10000000u + start / kChunk};
    for (std::uint64_t i = start; i < end; ++i) {
      const Operands o = c.operands(random);
      if (!sameInBothForms(c.step, o)) mismatches.add(describe(c.step, o));
    }
  });
  expectNoMismatch(mismatches);
}

INSTANTIATE_TEST_SUITE_P(Steps, ExtendedDifferentialTest,
                         ::testing::Values(RandomCase{Step::Sum, sumOperands},
                                           RandomCase{Step::Difference, sumOperands},
                                           RandomCase{Step::Product, productOperands},
                                           RandomCase{Step::Quotient, quotientOperands},
                                           RandomCase{Step::MeanTerm, meanTermOperands}),
                         [](const ::testing::TestParamInfo<RandomCase>& step) {
                           std::string name = nameOf(step.param.step);
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Any two values of the format, not only those that come from binary32:
// significands with bits far down (2^63 + 1 and the like), so that sticky
// bits and carries meet every distance between the operands.
std::uint64_t anySignificand(Random& random) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t draw = random.next();
  switch (random.below(6)) {
    case 0: return top | 1;
    case 1: return top | top >> 1 | (draw & 1);
    case 2: return ~std::uint64_t{0} - (draw & 3);
    case 3: return top | draw >> (1 + random.below(63));
    case 4: return top | (draw & ((std::uint64_t{1} << random.below(64)) - 1)) | (draw >> 63 << 62);
    default: return top | draw;
  }
}

SoftExtended anyExtended(Random& random, std::int32_t exponent) {
  const bool negative = (random.next() & 1) != 0;
  if (random.below(64) == 0) return SoftExtended::fromParts(negative, 0, 0);
  return SoftExtended::fromParts(negative, anySignificand(random), exponent);
}

TEST(ExtendedDifferentialArbitraryTest, AnyTwoValuesOfTheFormatGiveTheSameResults) {
  struct Operation {
    const char* name;
    SoftExtended (*soft)(SoftExtended, SoftExtended);
    long double (*hard)(long double, long double);
  };
  const Operation operations[] = {
      {"+", [](SoftExtended a, SoftExtended b) { return a + b; },
       [](long double a, long double b) { return a + b; }},
      {"-", [](SoftExtended a, SoftExtended b) { return a - b; },
       [](long double a, long double b) { return a - b; }},
      {"*", [](SoftExtended a, SoftExtended b) { return a * b; },
       [](long double a, long double b) { return a * b; }},
      {"/", [](SoftExtended a, SoftExtended b) { return a / b; },
       [](long double a, long double b) { return a / b; }},
  };
  for (const Operation& operation : operations) {
    Mismatches mismatches;
    inChunks(kRandomOperandSets, [&](std::uint64_t start, std::uint64_t end) {
      Random random{0xA11u * 0x100000000u +
                    static_cast<std::uint64_t>(operation.name[0]) * 0x1000000u + start / kChunk};
      for (std::uint64_t i = start; i < end; ++i) {
        const std::int32_t exponent = random.below(400) - 200;
        const SoftExtended a = anyExtended(random, exponent);
        SoftExtended b = anyExtended(random, exponent - random.below(140));
        if (random.below(2) == 0) b = anyExtended(random, exponent + random.below(3) - 1);
        if (operation.name[0] == '/' && b.significand() == 0) continue;
        const testing::ExactValue soft = exactOf(operation.soft(a, b));
        const testing::ExactValue hard =
            exactOf(operation.hard(testing::x87Of(exactOf(a)), testing::x87Of(exactOf(b))));
        if (!(soft == hard)) {
          char line[200];
          std::snprintf(line, sizeof line, "%c0x%016llX * 2^%d %s %c0x%016llX * 2^%d",
                        a.isNegative() ? '-' : '+',
                        static_cast<unsigned long long>(a.significand()), a.exponent(),
                        operation.name, b.isNegative() ? '-' : '+',
                        static_cast<unsigned long long>(b.significand()), b.exponent());
          mismatches.add(line);
        }
      }
    });
    expectNoMismatch(mismatches);
  }
}

// Both signs of: the edges of the binary32 range, the ties of the unit
// tests, and 1, 1 + 2^-23, 1.5 and 2 - 2^-23 scaled by 2^2 down to 2^-80, so
// that sums meet every distance across the 24 and the 64 bits.
std::vector<float> targetedOperands() {
  std::vector<float> magnitudes = {
      0.0f,     0x1p-149f,       0x3p-149f,      0x1.fffffcp-127f, 0x1p-126f,
      0x1p-75f, 0x1.8p-75f,      0x1p-65f,       0x1p-64f,         0x1p-25f,
      0x1p-24f, 0x1.000002p-24f, 0x1.fffffep-1f, 1.0f / 3.0f,      3.0f,
      0x1p40f,  0x1p64f,         0x1p103f,       0x1.fffffep102f,  0x1p127f,
      FLT_MAX};
  for (int k = -2; k <= 80; ++k) {
    for (const float base : {1.0f, 0x1.000002p0f, 1.5f, 0x1.fffffep0f})
      magnitudes.push_back(std::ldexp(base, -k));
  }
  std::vector<float> operands;
  for (const float magnitude : magnitudes) {
    operands.push_back(magnitude);
    operands.push_back(-magnitude);
  }
  return operands;
}

TEST(ExtendedDifferentialTargetedTest, EveryPairOfTargetedOperandsGivesTheSameBits) {
  const std::vector<float> operands = targetedOperands();
  const std::int32_t divisors[] = {1, 3, 6, 7, 60, 63, 119, 120};
  Mismatches mismatches;
  for (const Step step : testing::kSteps) {
    for (const float a : operands) {
      for (const float b : operands) {
        if (step == Step::Quotient && b == 0.0f) continue;
        for (const std::int32_t m : divisors) {
          const Operands o{a, b, m};
          if (!sameInBothForms(step, o)) mismatches.add(describe(step, o));
          if (step != Step::MeanTerm) break;
        }
      }
    }
  }
  expectNoMismatch(mismatches);
}

TEST(ExtendedDifferentialTargetedTest, EveryAcceptedFrequencyGivesTheSameWindowsInBothForms) {
  std::uint64_t frequencies = 0;
  std::uint64_t mismatches = 0;
  for (float f = 100.0f; f <= 2000.0f; f = std::nextafter(f, 3000.0f)) {
    ++frequencies;
    const SoftExtended softWindow = SoftExtended(f) * SoftExtended(kWindowSeconds);
    const SoftExtended softAveraging = SoftExtended(f) * SoftExtended(kAveragingSeconds);
    const long double hardWindow =
        static_cast<long double>(f) * static_cast<long double>(kWindowSeconds);
    const long double hardAveraging =
        static_cast<long double>(f) * static_cast<long double>(kAveragingSeconds);
    const auto softN = static_cast<std::int32_t>(softWindow);
    const auto softM = static_cast<std::int32_t>(softAveraging + SoftExtended(0.5f));
    const auto hardN = static_cast<std::int32_t>(hardWindow);
    const auto hardM = static_cast<std::int32_t>(hardAveraging + 0.5L);
    std::int32_t builtN = 0;
    std::int32_t builtM = 0;
    deriveAnalysisWindows(f, builtN, builtM);
    if (exactOf(softWindow) != exactOf(hardWindow) ||
        exactOf(softAveraging) != exactOf(hardAveraging) || softN != hardN || softM != hardM ||
        builtN != hardN || builtM != hardM) {
      if (++mismatches <= 10) ADD_FAILURE() << std::hexfloat << f << " Hz";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(frequencies, 30'000'000u);
}

#else

TEST(ExtendedDifferentialTest, NeedsTheX87Form) {
  GTEST_SKIP() << "long double is not x87 extended here";
}

#endif

}  // namespace
}  // namespace vexlan
