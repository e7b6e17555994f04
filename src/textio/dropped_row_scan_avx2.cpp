// The dropped-row scan for processors with AVX2: the bytes sorted into
// their kinds 32 at a look, the rules of dropped_row_rules.h compiled with
// the AVX2 and bit instructions.  Only scanDroppedRows calls it, after
// avx2ScanAvailable(); nothing else in this unit is seen outside it, so
// that no code built for AVX2 can be taken by a caller on another
// processor.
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

[[gnu::always_inline]] inline std::uint64_t maskOf(__m256i bytes, int part) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))) << (32 * part);
}

[[gnu::always_inline]] inline ByteKinds kindsOf(const unsigned char* p) {
  ByteKinds kinds;
  for (int part = 0; part < 2; ++part) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
    const auto is = [&](char c) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)); };
    const __m256i fromZero = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    kinds.lineFeed |= maskOf(is('\n'), part);
    kinds.blank |= maskOf(_mm256_or_si256(is(' '), is('\t')), part);
    kinds.comma |= maskOf(is(','), part);
    kinds.carriageReturn |= maskOf(is('\r'), part);
    kinds.digit |= maskOf(_mm256_cmpeq_epi8(_mm256_min_epu8(fromZero, _mm256_set1_epi8(9)), fromZero), part);
    kinds.point |= maskOf(is('.'), part);
    kinds.sign |= maskOf(_mm256_or_si256(is('+'), is('-')), part);
    // d, e, D and E, and no other byte, become e with the bits 0x21 set.
    kinds.letter |= maskOf(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x21)),
                                             _mm256_set1_epi8('e')), part);
    kinds.lowDigit |= maskOf(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(1)),
                                               _mm256_set1_epi8('1')), part);
  }
  return kinds;
}

}  // namespace

DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<kindsOf>(p, end, limit);
}

}  // namespace vexlan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
