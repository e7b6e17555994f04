// Random windows of quotients for the trailing means, drawn to reach every
// corner of the lanes' proof, and the check that every lane set this
// processor runs stores the bits of the extended form.
//
//   checkWindow(random, Draw::SmallIntegers, 300, 8)  -> "" (all lanes agree)
//   a lane set that rounds one term wrong             -> "AVX2: mean 57 ..."
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/moving_means.h"

namespace vexlan::testing {

// splitmix64: every window is fixed by its seed.
struct MeanRandom {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// How the differences d_j (q_j = d_j / M) are drawn.
enum class Draw {
  WideExponents,   // any sign, exponent and fraction
  Subnormals,      // binary32 subnormals and the smallest normals
  SmallIntegers,   // small integers times a power of two: exact sums, ties, zeros
  TiePatterns,     // fractions 0, 1, 0x400000, 0x3FFFFF ...: sums at and next to midpoints
  Cancelling,      // each d the negation of an earlier one, now and then nudged by a unit
  NearOverflow,    // magnitudes near 2^127 and 2^128
  Signals,         // microvolt-scale signals with zeros and runs of equal values
};
inline constexpr Draw kDraws[] = {Draw::WideExponents, Draw::Subnormals, Draw::SmallIntegers,
                                  Draw::TiePatterns,   Draw::Cancelling, Draw::NearOverflow,
                                  Draw::Signals};
inline constexpr int kDrawCount = static_cast<int>(std::size(kDraws));

inline float floatOf(std::uint32_t sign, std::uint32_t field, std::uint32_t fraction) {
  return std::bit_cast<float>(sign << 31 | field << 23 | (fraction & 0x7FFFFFu));
}

inline float drawDifference(MeanRandom& random, Draw draw, const float* earlier, int count) {
  const std::uint64_t bits = random.next();
  const auto sign = static_cast<std::uint32_t>(bits & 1);
  const auto fraction = static_cast<std::uint32_t>(bits >> 8);
  constexpr std::uint32_t kPatterns[] = {0, 1, 2, 0x7FFFFF, 0x400000, 0x400001, 0x3FFFFF, 0x200000};
  switch (draw) {
    case Draw::WideExponents: return floatOf(sign, 1 + static_cast<std::uint32_t>(random.below(254)), fraction);
    case Draw::Subnormals: return floatOf(sign, static_cast<std::uint32_t>(random.below(4)), fraction >> random.below(23));
    case Draw::SmallIntegers: {
      const float value = static_cast<float>(random.below(17) - 8);
      return value * std::bit_cast<float>(static_cast<std::uint32_t>(120 + random.below(16)) << 23);
    }
    case Draw::TiePatterns:
      return floatOf(sign, 120 + static_cast<std::uint32_t>(random.below(12)),
                     kPatterns[random.below(static_cast<int>(std::size(kPatterns)))]);
    case Draw::Cancelling: {
      if (count == 0 || random.below(3) == 0) return floatOf(sign, 124 + static_cast<std::uint32_t>(random.below(6)), fraction);
      const float value = -earlier[random.below(count)];
      return random.below(4) == 0 ? std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) + 1) : value;
    }
    case Draw::NearOverflow: return floatOf(sign, 250 + static_cast<std::uint32_t>(random.below(5)), fraction);
    case Draw::Signals: {
      if (random.below(8) == 0) return (bits & 2) != 0 ? 0.0f : -0.0f;
      if (count > 0 && random.below(4) == 0) return earlier[count - 1];
      return static_cast<float>(static_cast<std::int32_t>(bits >> 40) % 200000) / 1000.0f;
    }
  }
  return 0.0f;
}

struct MeanWindow {
  Extended quotients[kMaxWindowSamples + 1];
  MeanTerms terms;
  SampleArray expected, got;
};

// One window of N differences divided by M; empty when every lane set
// available gives the extended form's means and overflow, else what differs.
inline std::string checkWindow(MeanWindow& w, MeanRandom& random, Draw draw, int n, int m) {
  float differences[kMaxWindowSamples + 1];
  for (int j = 1; j <= n; ++j) {
    differences[j] = drawDifference(random, draw, differences + 1, j - 1);
    w.quotients[j] = Extended(differences[j]) / Extended(static_cast<std::int32_t>(m));
  }
  const bool expectedFinite =
      rebuildMovingMeansWith(MeanLanes::ExtendedForm, w.terms, w.quotients, n, m, w.expected);
  for (const MeanLanes lanes : {MeanLanes::Baseline, MeanLanes::Avx2, MeanLanes::Avx512}) {
    if (!meanLanesAvailable(lanes)) continue;
    w.got = SampleArray{};
    const bool finite = rebuildMovingMeansWith(lanes, w.terms, w.quotients, n, m, w.got);
    if (finite != expectedFinite) return std::string(nameOf(lanes)) + ": overflow differs";
    if (!finite) continue;  // the means before the overflow are not the result
    for (int i = m; i <= n; ++i) {
      const auto want = std::bit_cast<std::uint32_t>(w.expected[i]);
      const auto have = std::bit_cast<std::uint32_t>(w.got[i]);
      if (want != have) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: N %d M %d mean %d 0x%08X, extended form 0x%08X",
                      nameOf(lanes), n, m, i, have, want);
        return text;
      }
    }
  }
  return {};
}

}  // namespace vexlan::testing
