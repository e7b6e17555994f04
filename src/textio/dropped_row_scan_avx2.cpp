// The dropped-row scan for processors with AVX2: the bytes sorted into
// their kinds 32 at a look, the rules of dropped_row_rules.h compiled with
// the AVX2 and bit instructions.  Only scanDroppedRows and the forms of
// droppedRowScanForms() call it, after avx2ScanAvailable(); nothing else in
// this unit is seen outside it, so that no code built for AVX2 can be taken
// by a caller on another processor.
#include "textio/dropped_row_scan.h"

#if defined(__x86_64__)

#include <cstdint>
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

#include "textio/dropped_row_rules.h"

namespace vexlan {
namespace {

// 32 bytes at a look.
struct Avx2Bytes {
  static constexpr int kWidth = 32;
  using Vector = __m256i;
  static Vector load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vector equal(Vector bytes, char c) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)); }
  static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector withBits(Vector bytes, char bits) { return _mm256_or_si256(bytes, _mm256_set1_epi8(bits)); }
  // The digits: a byte minus '0' that is at most 9, unsigned.
  static Vector digits(Vector bytes) {
    const __m256i fromZero = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(fromZero, _mm256_set1_epi8(9)), fromZero);
  }
  static std::uint64_t mask(Vector marks) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(marks));
  }
};

}  // namespace

DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<Avx2Bytes>(p, end, limit);
}

void droppedRowMasksAvx2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  masksWith<Avx2Bytes>(p, steps, masks);
}

}  // namespace vexlan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
