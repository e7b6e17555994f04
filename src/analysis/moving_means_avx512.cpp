// The trailing means in the lanes of AVX-512, eight lanes.  Only
// rebuildMovingMeansWith calls it, after meanLanesAvailable; nothing else
// in this unit is seen outside it, so that no code built for these
// instructions can be taken on a processor without them.
#include "analysis/moving_means.h"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl")
// g++ 12's conversion intrinsics start from "__m512d __Y = __Y;", which it
// then takes for a value used uninitialized where the sanitizers are on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define VEXLAN_MEAN_LANES_AVX512 1
#include "analysis/moving_means_lanes.h"

namespace vexlan {

void meansInAvx512Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven) {
  meansInLanes<8>(terms, n, m, means, unproven);
}

}  // namespace vexlan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else

#include "analysis/moving_means_lanes.h"

namespace vexlan {

// Never called: meanLanesAvailable is false off x86-64.
void meansInAvx512Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven) {
  meansInBaselineLanes(terms, n, m, means, unproven);
}

}  // namespace vexlan

#endif
