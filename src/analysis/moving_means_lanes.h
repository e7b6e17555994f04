// The trailing means in double lanes, one mean per lane, each built from +0
// in its own order; a lane whose steps cannot all be proven exact is marked
// for the extended form.  Included by the units that compile it for each
// instruction set (moving_means.cpp, moving_means_avx2.cpp,
// moving_means_avx512.cpp); the kernel is in an unnamed namespace, so that
// no unit's copy stands in for another's.
//
//   r = s + q' in double (q' = q rounded to double), f = float(r)
//   -> f == store(E(s) + q) whenever the lane's tests pass (proof below)
//
// Why a passing step stores the extended form's bits.  Let x = s + q
// (exact), E = RN64(x) the extended sum, q' = RN53(q), e = |q - q'| (exact,
// precomputed), r = RN53(s + q').  Then
//   |r - E| <= |r - (s + q')| + e + |x - E| <= 2^-53 |r| + e + 2^-64 |x|,
// and |x| <= |r| (1 + 2^-53) + e.  The step is tested only where
// |r| >= T = max(2^-126, 2^41 e) (below T it is marked, unless exact,
// below), so e <= 2^-41 |r|, |x| <= |r| (1 + 2^-40), and
// |r - E| < (2^-53 + 2^-41 + 2^-63) |r|.  With 2^k <= |r| < 2^(k+1) and
// u = 2^(k-52) the unit in r's last place, |r| < 2^53 u, so
// |r - E| < (2^12 + 2) u: bounded by r's own magnitude, and cancellation
// (s close to -q, r small against e) is caught by T.  Since |r| >= 2^-126
// and (below) |r| < 2^127, r lies in a binade of normal binary32 values,
// 2^29 units u apart; the boundaries of binary32 rounding in that binade
// (the midpoints between neighbours, the overflow threshold 2^128 - 2^103
// among them) are the doubles whose low 29 bits are exactly 2^28, and the
// nearest boundaries outside it are at least 2^27 u away.  A boundary
// between r and E (either end included, so an exact tie of E counts) would
// be a double r + j u with |j| <= 2^12 + 1; the test marks every r whose
// low 29 bits lie within 2^13 of 2^28 (one step in 2^16 by chance).
// A step that passes therefore has r and E strictly inside one interval on
// which binary32 rounding is constant: RN24(E) = RN24(r), which the
// conversion of r gives, and r's and E's signs agree (|r| >= 2^-126 = 2^52 u at least).
// Otherwise the step is marked, unless it is exact: e = 0 and s + q'
// exact in double, so that r = x, which has at most 53 bits, and E = x = r;
// then RN24(r) is the extended form's store whatever r is (an exact tie, a
// subnormal result, a signed zero: IEEE rounding and the signs of zero sums
// are those of both forms).  s + q' is exact exactly when r - s == q' and
// r - q' == s in double: if it is, both differences are exact; if not, the
// difference from the larger addend is exact (RN(a + b) - a is exact for
// |a| >= |b|) and so differs from the other addend.  Exact steps are
// common: a quotient that is a short binary fraction (M a power of two, or
// d a multiple of M's odd part) meets the sum's ties.  Overflow: the
// caller takes the lanes only when M * max|q'| <= 2^126; each passing
// step's result is the extended form's, of magnitude at most
// (|s| + |q|)(1 + 2^-22), so over at most 600 terms every |s| and |r| stays
// below 2^127.
// The double operations must round to nearest with subnormals kept, the
// default environment, which the caller checks.  A marked lane goes on with
// whatever its lanes give, and the caller redoes its mean.
#pragma once

#include <cstdint>
#include <cstring>

#include "analysis/moving_means.h"

namespace vexlan {

// Each lane's mean of means[first..] (one lane per mean), marks in
// unproven[i] for the means to redo; the kernels of the three units.
void meansInBaselineLanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven);
void meansInAvx2Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven);
void meansInAvx512Lanes(const MeanTerms& terms, int n, int m, SampleArray& means, bool* unproven);

// 2^28 + 2^13 added to r's bits brings the low 29 bits 2^28-2^13 ..
// 2^28+2^13-1 to 0..2^14-1, which the mask then leaves zero: the step is
// near a boundary.
inline constexpr std::uint64_t kNearBoundaryOffset = (std::uint64_t{1} << 28) + (1u << 13);
inline constexpr std::uint64_t kNearBoundaryMask = (std::uint64_t{1} << 29) - (1u << 14);
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

namespace {

template <int kWidth>
struct LaneTypes;
template <>
struct LaneTypes<2> {
  typedef double Reals __attribute__((vector_size(16)));
  typedef float Stored __attribute__((vector_size(8)));
  typedef std::uint64_t Bits __attribute__((vector_size(16)));
  typedef std::int64_t Signed __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
  typedef double Reals __attribute__((vector_size(32)));
  typedef float Stored __attribute__((vector_size(16)));
  typedef std::uint64_t Bits __attribute__((vector_size(32)));
  typedef std::int64_t Signed __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<8> {
  typedef double Reals __attribute__((vector_size(64)));
  typedef float Stored __attribute__((vector_size(32)));
  typedef std::uint64_t Bits __attribute__((vector_size(64)));
  typedef std::int64_t Signed __attribute__((vector_size(64)));
};

// kBlock vectors of kWidth means side by side, from mean `first` on: their
// chains of M - 1 additions do not depend on one another, so they overlap.
// Lanes past mean N read the zero padding and are dropped.
template <int kWidth, int kBlock>
[[gnu::always_inline]] inline void meanBlock(const MeanTerms& terms, int first, int n, int m,
                                             SampleArray& means, bool* unproven) {
  using Reals = typename LaneTypes<kWidth>::Reals;
  using Stored = typename LaneTypes<kWidth>::Stored;
  using Bits = typename LaneTypes<kWidth>::Bits;
  using Signed = typename LaneTypes<kWidth>::Signed;
  // Lane l of vector b holds mean first + b * kWidth + l, whose terms start
  // at quotient first + b * kWidth + l - m + 1.
  const int start = first - m + 1;
  Reals sum[kBlock];
  Signed marked[kBlock];
#pragma GCC unroll 8
  for (int b = 0; b < kBlock; ++b) {
    std::memcpy(&sum[b], terms.firstStored + start + b * kWidth, sizeof(Reals));
    marked[b] = Signed{};
  }
  for (int t = 1; t < m; ++t) {
    // Unrolled, so that every sum and mark stays in a register.
#pragma GCC unroll 8
    for (int b = 0; b < kBlock; ++b) {
      const int j = start + b * kWidth + t;
      Reals quotient;
      Signed limit, errorFree;
      std::memcpy(&quotient, terms.rounded + j, sizeof quotient);
      std::memcpy(&limit, terms.lowLimit + j, sizeof limit);
      std::memcpy(&errorFree, terms.errorFree + j, sizeof errorFree);
      const Reals r = sum[b] + quotient;
      Bits bits;
      std::memcpy(&bits, &r, sizeof bits);
      const Signed nearBoundary = ((bits + kNearBoundaryOffset) & kNearBoundaryMask) == 0;
      // |r| < T: r's bits with the sign set order as signed integers from
      // the smallest magnitude up.
      const Signed belowLimit = (Signed)(bits | kSignBit) < limit;
      const Signed exact = (r - sum[b] == quotient) & (r - quotient == sum[b]) & errorFree;
      marked[b] |= (nearBoundary | belowLimit) & ~exact;
#if defined(VEXLAN_MEAN_LANES_AVX512)
      // g++ would convert the eight floats back in two halves.
      if constexpr (kWidth == 8) {
        sum[b] = _mm512_cvtps_pd(_mm512_cvtpd_ps(r));
        continue;
      }
#endif
      sum[b] = __builtin_convertvector(__builtin_convertvector(r, Stored), Reals);
    }
  }
  for (int b = 0; b < kBlock; ++b) {
    for (int l = 0; l < kWidth; ++l) {
      const int i = first + b * kWidth + l;
      if (i > n) return;
      means[i] = static_cast<float>(sum[b][l]);
      unproven[i] = marked[b][l] != 0;
    }
  }
}

// Six vectors at a time cover the latency of an addition and two
// conversions; the rest one vector at a time.
template <int kWidth>
[[gnu::always_inline]] inline void meansInLanes(const MeanTerms& terms, int n, int m,
                                                SampleArray& means, bool* unproven) {
  constexpr int kBlock = 6;
  int first = m;
  for (; first + kBlock * kWidth - 1 <= n; first += kBlock * kWidth)
    meanBlock<kWidth, kBlock>(terms, first, n, m, means, unproven);
  for (; first <= n; first += kWidth) meanBlock<kWidth, 1>(terms, first, n, m, means, unproven);
}

}  // namespace
}  // namespace vexlan
