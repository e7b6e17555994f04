// The window lengths in samples for one sample frequency.
//
//   deriveAnalysisWindows(100.0f, n, m)        -> n == 30, m == 6
//   deriveAnalysisWindows(106.666664f, n, m)   -> n == 32 (exact product 32.0000005)
//   deriveAnalysisWindows(175.0f, n, m)        -> m == 10 (exact product 10.4999998)
#include <cstdint>

#include "analysis/analysis.h"
#include "analysis/extended.h"

namespace vexlan {

void deriveAnalysisWindows(float sampleFrequency, std::int32_t& windowSamples,
                           std::int32_t& averagingSamples) {
  // Two 24-bit significands multiply into at most 48 bits: both products are
  // exact in the 64-bit significand, and so is adding the half.
  const Extended windowProduct = Extended(sampleFrequency) * Extended(kWindowSeconds);
  const Extended averagingProduct = Extended(sampleFrequency) * Extended(kAveragingSeconds);
  windowSamples = static_cast<std::int32_t>(windowProduct);
  averagingSamples = static_cast<std::int32_t>(averagingProduct < Extended(0.0f)
                                                   ? averagingProduct - Extended(0.5f)
                                                   : averagingProduct + Extended(0.5f));
}

}  // namespace vexlan
