// The VEXLAN coefficient from the OD and the OS analysis window.
//
//   OD rows (k mod 5, k mod 2), OS rows (k mod 3, k mod 4), N = 30, M = 6
//     -> productSum 10.5277786f (0x412871C8), absoluteProductSum
//        28.8611107f (0x41E6E38E), coefficient 0.36477387f (0x3EBAC3A4)
//   both columns of one eye equal over the window  -> stop M6101 (0/0)
//   a column of 3e38 against one of -3e38           -> stop M6104 (overflow)
//
// Every stored value is binary32; each store rounds an Extended result
// (64-bit significand, analysis/extended.h) to nearest even.  An overflow
// shows as an infinite stored result, since every input is finite.
#include <cmath>

#include "analysis/analysis_internal.h"
#include "analysis/extended.h"

namespace vexlan {
namespace {

// Lives for the whole run; each calculation overwrites it.
CoefficientWorkingData working;

// Each difference divided by M, kept in extended precision: every moving
// mean adds these same quotients, so each is formed once per calculation
// instead of once for every mean it enters.
Extended odQuotients[kMaxWindowSamples + 1];
Extended osQuotients[kMaxWindowSamples + 1];

// Rounds to binary32 and stops the program when that leaves the range.
// Inline even where the software form makes it long: the four means built
// side by side then interleave their roundings.
[[gnu::always_inline]] inline float store(Extended result) {
  const float stored = static_cast<float>(result);
  if (std::isinf(stored)) stopWithMathError(MathError::Overflow);
  return stored;
}

void formDifferences(const EyeRecording& eye, std::int32_t windowSamples, SampleArray& difference) {
  for (int i = 1; i <= windowSamples; ++i)
    difference[i] = store(Extended(eye.firstColumn[i]) - Extended(eye.secondColumn[i]));
}

// Each sample's trailing mean from M on, rebuilt from +0 by adding its M
// quotients in increasing order and storing after every addition.  Four
// means are built side by side: they do not depend on one another, so their
// additions overlap, and each still sees exactly its own M roundings.
void rebuildMeans(const Extended* quotients, int n, int m, SampleArray& means) {
  int i = m;
  for (; i + 3 <= n; i += 4) {
    const Extended* q = quotients + (i - m + 1);
    float first = 0.0f, second = 0.0f, third = 0.0f, fourth = 0.0f;
    for (int t = 0; t < m; ++t) {
      first = store(Extended(first) + q[t]);
      second = store(Extended(second) + q[t + 1]);
      third = store(Extended(third) + q[t + 2]);
      fourth = store(Extended(fourth) + q[t + 3]);
    }
    means[i] = first;
    means[i + 1] = second;
    means[i + 2] = third;
    means[i + 3] = fourth;
  }
  for (; i <= n; ++i) {
    float mean = 0.0f;
    for (int j = i - m + 1; j <= i; ++j) mean = store(Extended(mean) + quotients[j]);
    means[i] = mean;
  }
}

}  // namespace

const CoefficientWorkingData& coefficientWorkingData() { return working; }

float computeVexlanCoefficient(const EyeRecording& od, const EyeRecording& os,
                               std::int32_t windowSamples, std::int32_t averagingSamples) {
  const int n = windowSamples;
  const int m = averagingSamples;
  const Extended divisor = Extended(m);

  formDifferences(od, n, working.odDifferenceSignal);
  formDifferences(os, n, working.osDifferenceSignal);
  for (int j = 1; j <= n; ++j) {
    odQuotients[j] = Extended(working.odDifferenceSignal[j]) / divisor;
    osQuotients[j] = Extended(working.osDifferenceSignal[j]) / divisor;
  }

  rebuildMeans(odQuotients, n, m, working.odMovingMean);
  rebuildMeans(osQuotients, n, m, working.osMovingMean);

  for (int i = m; i <= n; ++i) {
    const float odMean = working.odMovingMean[i];
    const float osMean = working.osMovingMean[i];
    working.odDetrendedSignal[i] =
        store(Extended(working.odDifferenceSignal[i]) - Extended(odMean));
    working.osDetrendedSignal[i] =
        store(Extended(working.osDifferenceSignal[i]) - Extended(osMean));
    working.productSignal[i] =
        store(Extended(working.odDetrendedSignal[i]) * Extended(working.osDetrendedSignal[i]));
  }

  float productSum = 0.0f;
  float absoluteProductSum = 0.0f;
  for (int i = m; i <= n; ++i) {
    const float product = working.productSignal[i];
    productSum = store(Extended(productSum) + Extended(product));
    absoluteProductSum = store(Extended(absoluteProductSum) + Extended(std::fabs(product)));
  }
  working.productSum = productSum;
  working.absoluteProductSum = absoluteProductSum;

  // Every product zero: the ratio is 0/0.
  if (absoluteProductSum == 0.0f) stopWithMathError(MathError::Invalid);
  working.vexlanCoefficient = store(Extended(productSum) / Extended(absoluteProductSum));
  return working.vexlanCoefficient;
}

}  // namespace vexlan
