// The trailing means in the lanes of AVX2, four lanes.  Only
// rebuildMovingMeansWith calls it, after meanLanesAvailable; nothing else
// in this unit is seen outside it, so that no code built for these
// instructions can be taken on a processor without them.
#include "analysis/moving_means.h"

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "analysis/moving_means_lanes.h"

namespace vexlan {

void meansInAvx2Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven) {
  meansInLanes<4>(terms, n, m, means, unproven);
}

}  // namespace vexlan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

#include "analysis/moving_means_lanes.h"

namespace vexlan {

// Never called: meanLanesAvailable is false off x86-64.
void meansInAvx2Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven) {
  meansInBaselineLanes(terms, n, m, means, unproven);
}

}  // namespace vexlan

#endif
