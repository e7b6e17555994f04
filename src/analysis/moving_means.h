// The trailing means of the coefficient: for every sample i from M to N,
// the mean of quotients i-M+1..i rebuilt from +0, stored after each term.
//
//   quotients 1/3 (M = 1, 2, ...), M = 2         -> means 0.666666687f (0x3F2AAAAB)
//   a term near the binary32 rounding boundaries -> that mean redone in the
//                                                   extended form, same bits
//   a mean beyond binary32                       -> false (overflow, M6104)
//
// Built in double-precision lanes wherever the double result proves the
// stored binary32 (moving_means_lanes.h); the few means it cannot prove,
// and every mean when the terms are too large for the proof, are built in
// the extended form, so the bits are those of the extended form always.
#pragma once

#include <cstdint>

#include "analysis/extended.h"
#include "recording/recording.h"

namespace vexlan {

// The lanes a build can run: the extended form alone (the reference), two
// double lanes of the build's own instructions (SSE2 on x86-64, the
// compiler's choice elsewhere), and on x86-64 AVX2 (4) and AVX-512 (8).
enum class MeanLanes { ExtendedForm, Baseline, Avx2, Avx512 };

// Whether this processor runs `lanes` (ExtendedForm and Baseline always).
bool meanLanesAvailable(MeanLanes lanes);
// The lanes rebuildMovingMeans takes on this processor.
MeanLanes fastestMeanLanes();
const char* nameOf(MeanLanes lanes);

// Lanes of a block reach past the last mean: the terms' arrays hold that
// many entries more, as zeros.
inline constexpr int kMeanLanePadding = 64;

// Each quotient j rounded to double, what the lanes need to test a sum of
// it, and the first stored term of the mean that starts at it, indexed like
// the samples.
struct MeanTerms {
  static constexpr int kSize = kMaxWindowSamples + 1 + kMeanLanePadding;
  double rounded[kSize];
  double firstStored[kSize];  // store(+0 + q_j), a binary32 value
  std::int64_t lowLimit[kSize];   // bits of T with the sign set, as signed
  std::int64_t errorFree[kSize];  // -1 where q_j is a double (e = 0), else 0
};

// means[i] for i = M..N from quotients[1..N]; false at the first overflow
// (means then holds what was built before it).  Needs 1 <= M <= N <=
// kMaxWindowSamples.  `terms` is scratch.
bool rebuildMovingMeans(MeanTerms& terms, const Extended* quotients, int n, int m, SampleArray& means);
// The same with the given lanes (which must be available), for the tests.
bool rebuildMovingMeansWith(MeanLanes lanes, MeanTerms& terms, const Extended* quotients, int n,
                            int m, SampleArray& means);

}  // namespace vexlan
