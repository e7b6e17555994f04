// The trailing means: the terms the lanes need, the choice of lanes, the
// baseline lanes, and the extended form for the means the lanes leave.
//
//   q = 1/3 in extended -> rounded 0x1.5555555555555p-2, error 2^-56 / 3
//                          rounded to the 11 bits that double drops (exact)
#include "analysis/moving_means.h"

#include <bit>
#include <cfenv>
#include <cmath>

#include "analysis/moving_means_lanes.h"

namespace vexlan {
namespace {

// The cancellation limit T = max(2^-126, 2^41 e) of moving_means_lanes.h.
constexpr double kSmallestNormalFloat = 0x1p-126;
constexpr double kErrorToLimit = 0x1p41;
// M * max|q'| at most this keeps every sum of the lanes below 2^127.
constexpr double kLargestTotal = 0x1p126;

struct DoubleSplit {
  double nearest;
  double error;  // |value - nearest|, exact
};

#if LDBL_MANT_DIG == 64 && !defined(VEXLAN_SOFT_EXTENDED)
// The difference of a 64-bit value and its rounding to 53 bits has at most
// 11 bits: exact in either format.
DoubleSplit splitToDouble(long double value) {
  const double nearest = static_cast<double>(value);
  return {nearest, static_cast<double>(std::fabs(value - static_cast<long double>(nearest)))};
}
#else
// Built from the bits, as the software form has no double: the analysis's
// values lie between 2^-300 and 2^130, where every double is normal.
double powerOfTwo(std::int64_t exponent) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
}
DoubleSplit splitToDouble(const SoftExtended& value) {
  const std::uint64_t significand = value.significand();
  if (significand == 0) return {value.isNegative() ? -0.0 : 0.0, 0.0};
  const std::uint64_t kept = significand >> 11;
  const std::uint64_t rest = significand & 0x7FF;
  const std::uint64_t up = (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) ? 1 : 0;
  const double unit = powerOfTwo(value.exponent());
  // Both products are exact: at most 2^53 and 2^10 times a power of two.
  const double magnitude = static_cast<double>(kept + up) * (unit * 2048.0);
  const double error = static_cast<double>(up != 0 ? 2048 - rest : rest) * unit;
  return {value.isNegative() ? -magnitude : magnitude, error};
}
#endif

// Round to nearest, subnormals neither flushed nor read as zero: the
// environment the lanes' proof assumes.  A library loaded with fast-math
// start-up code may have changed it; the extended form does not depend on it.
bool defaultFloatingPointEnvironment() {
  volatile double tinyDouble = 0x1p-140;
  volatile float tinyFloat = 0x1p-140f;
  return std::fegetround() == FE_TONEAREST && static_cast<float>(tinyDouble) != 0.0f &&
         static_cast<double>(tinyFloat) != 0.0;
}

// One mean in the extended form, from +0; false at an overflow.
bool extendedMean(const Extended* terms, int m, float& mean) {
  float sum = 0.0f;
  for (int t = 0; t < m; ++t) {
    sum = static_cast<float>(Extended(sum) + terms[t]);
    if (std::isinf(sum)) return false;
  }
  mean = sum;
  return true;
}

bool extendedMeans(const Extended* quotients, int n, int m, SampleArray& means) {
  for (int i = m; i <= n; ++i)
    if (!extendedMean(quotients + i - m + 1, m, means[i])) return false;
  return true;
}

// The terms of the lanes; false where the quotients are too large for the
// lanes' bound on overflow.
bool prepareTerms(MeanTerms& terms, const Extended* quotients, int n, int m) {
  double largest = 0.0;
  for (int j = 1; j <= n; ++j) {
    const DoubleSplit split = splitToDouble(quotients[j]);
    terms.rounded[j] = split.nearest;
    largest = std::fabs(split.nearest) > largest ? std::fabs(split.nearest) : largest;
    const double scaledError = kErrorToLimit * split.error;
    const double limit = scaledError > kSmallestNormalFloat ? scaledError : kSmallestNormalFloat;
    terms.lowLimit[j] = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(limit) | kSignBit);
    terms.errorFree[j] = split.error == 0.0 ? -1 : 0;
  }
  if (largest * m > kLargestTotal) return false;
  // The first term of a mean is +0 + q_j stored: a quotient within the
  // bound stores finite.
  for (int j = 1; j <= n; ++j)
    terms.firstStored[j] = static_cast<float>(Extended(0.0f) + quotients[j]);
  for (int j = n + 1; j < MeanTerms::kSize; ++j) {
    terms.rounded[j] = 0.0;
    terms.firstStored[j] = 0.0;
    terms.lowLimit[j] = 0;
    terms.errorFree[j] = 0;
  }
  return true;
}

bool avx512Available() {
#if defined(__x86_64__)
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return available;
#else
  return false;
#endif
}

bool avx2Available() {
#if defined(__x86_64__)
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return available;
#else
  return false;
#endif
}

}  // namespace

void meansInBaselineLanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven) {
  meansInLanes<2>(terms, n, m, means, unproven);
}

bool meanLanesAvailable(MeanLanes lanes) {
  switch (lanes) {
    case MeanLanes::ExtendedForm:
    case MeanLanes::Baseline: return true;
    case MeanLanes::Avx2: return avx2Available();
    case MeanLanes::Avx512: return avx512Available();
  }
  return false;
}

MeanLanes fastestMeanLanes() {
  if (avx512Available()) return MeanLanes::Avx512;
  if (avx2Available()) return MeanLanes::Avx2;
  return MeanLanes::Baseline;
}

const char* nameOf(MeanLanes lanes) {
  switch (lanes) {
    case MeanLanes::ExtendedForm: return "extended";
    case MeanLanes::Baseline: return "baseline";
    case MeanLanes::Avx2: return "AVX2";
    case MeanLanes::Avx512: return "AVX-512";
  }
  return "?";
}

bool rebuildMovingMeansWith(MeanLanes lanes, MeanTerms& terms, const Extended* quotients, int n,
                            int m, SampleArray& means) {
  if (lanes == MeanLanes::ExtendedForm || !defaultFloatingPointEnvironment() ||
      !prepareTerms(terms, quotients, n, m))
    return extendedMeans(quotients, n, m, means);
  bool unproven[kMaxWindowSamples + 1];
  switch (lanes) {
    case MeanLanes::Avx512: meansInAvx512Lanes(terms, n, m, means, unproven); break;
    case MeanLanes::Avx2: meansInAvx2Lanes(terms, n, m, means, unproven); break;
    default: meansInBaselineLanes(terms, n, m, means, unproven); break;
  }
  for (int i = m; i <= n; ++i)
    if (unproven[i] && !extendedMean(quotients + i - m + 1, m, means[i])) return false;
  return true;
}

bool rebuildMovingMeans(MeanTerms& terms, const Extended* quotients, int n, int m, SampleArray& means) {
  return rebuildMovingMeansWith(fastestMeanLanes(), terms, quotients, n, m, means);
}

}  // namespace vexlan
