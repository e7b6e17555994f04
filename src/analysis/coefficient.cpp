// The VEXLAN coefficient from the OD and the OS analysis window.
//
//   OD rows (k mod 5, k mod 2), OS rows (k mod 3, k mod 4), N = 30, M = 6
//     -> productSum 10.5277786f (0x412871C8), absoluteProductSum
//        28.8611107f (0x41E6E38E), coefficient 0.36477387f (0x3EBAC3A4)
//   both columns of one eye equal over the window  -> fault M6101 (0/0)
//   a column of 3e38 against one of -3e38           -> fault M6104 (overflow)
//
// Every stored value is binary32; each store rounds an Extended result
// (64-bit significand, analysis/extended.h) to nearest even.  An overflow
// shows as an infinite stored result, since every input is finite.
#include <cmath>
#include <cstdint>

#include "analysis/analysis.h"
#include "analysis/extended.h"
#include "analysis/moving_means.h"
#include "recording/recording.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// Thrown by a store that leaves the binary32 range, caught by
// computeVexlanCoefficient (the way every fault travels; see textio.h).
struct ArithmeticFault {
  MathError error;
};

[[noreturn, gnu::noinline, gnu::cold]] void failArithmetic(MathError error) {
  throw ArithmeticFault{error};
}

// Rounds to binary32; a result beyond its range is an overflow.
inline float store(Extended result) {
  const float stored = static_cast<float>(result);
  if (std::isinf(stored)) failArithmetic(MathError::Overflow);
  return stored;
}

void formDifferences(const EyeRecording& eye, std::int32_t windowSamples, SampleArray& difference) {
  for (int i = 1; i <= windowSamples; ++i)
    difference[i] = store(Extended(eye.firstColumn[i]) -
                          Extended(eye.secondColumn[i]));
}

}  // namespace

// The steps of one calculation; a friend of CoefficientWork for its quotients.
struct CoefficientCalculation {
  static float run(CoefficientWork& work, const EyeRecording& od, const EyeRecording& os, int n,
                   int m) {
    const Extended divisor = Extended(m);

    formDifferences(od, n, work.odDifferenceSignal);
    formDifferences(os, n, work.osDifferenceSignal);
    // Each difference divided by M once: every moving mean adds these same
    // quotients, so each is formed once per calculation instead of once for
    // every mean it enters.
    for (int j = 1; j <= n; ++j) {
      work.odQuotients_[j] = Extended(work.odDifferenceSignal[j]) / divisor;
      work.osQuotients_[j] = Extended(work.osDifferenceSignal[j]) / divisor;
    }

    // Each sample's trailing mean from M on, rebuilt from +0 by adding its
    // M quotients in increasing order and storing after every addition.
    if (!rebuildMovingMeans(work.meanTerms_, work.odQuotients_, n, m, work.odMovingMean) ||
        !rebuildMovingMeans(work.meanTerms_, work.osQuotients_, n, m, work.osMovingMean))
      failArithmetic(MathError::Overflow);

    for (int i = m; i <= n; ++i) {
      const float odMean = work.odMovingMean[i];
      const float osMean = work.osMovingMean[i];
      work.odDetrendedSignal[i] = store(Extended(work.odDifferenceSignal[i]) -
                                        Extended(odMean));
      work.osDetrendedSignal[i] = store(Extended(work.osDifferenceSignal[i]) -
                                        Extended(osMean));
      work.productSignal[i] = store(Extended(work.odDetrendedSignal[i]) *
                                    Extended(work.osDetrendedSignal[i]));
    }

    float productSum = 0.0f;
    float absoluteProductSum = 0.0f;
    for (int i = m; i <= n; ++i) {
      const float product = work.productSignal[i];
      productSum = store(Extended(productSum) + Extended(product));
      absoluteProductSum = store(Extended(absoluteProductSum) +
                                 Extended(std::fabs(product)));
    }
    work.productSum = productSum;
    work.absoluteProductSum = absoluteProductSum;

    // Every product zero: the ratio is 0/0.
    if (absoluteProductSum == 0.0f) failArithmetic(MathError::Invalid);
    work.vexlanCoefficient =
        store(Extended(productSum) / Extended(absoluteProductSum));
    return work.vexlanCoefficient;
  }
};

CoefficientOutcome computeVexlanCoefficient(CoefficientWork& work, const EyeRecording& od,
                                            const EyeRecording& os, std::int32_t windowSamples,
                                            std::int32_t averagingSamples) {
  CoefficientOutcome outcome;
  try {
    outcome.coefficient = CoefficientCalculation::run(work, od, os, windowSamples, averagingSamples);
  } catch (const ArithmeticFault& fault) {
    outcome.fault = Fault::math(fault.error);
  }
  return outcome;
}

}  // namespace vexlan
