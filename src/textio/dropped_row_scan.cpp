// The dropped-row scan on every x86-64 processor (SSE2), and the choice of
// the AVX2 scan where the processor has it; the rules are in
// dropped_row_rules.h.  Both scans give the same rows: only the sorting of
// the bytes into their kinds differs, 16 or 32 bytes at a look.
#include "textio/dropped_row_scan.h"

#include "textio/textio.h"

#if defined(__x86_64__)
#include "textio/dropped_row_rules.h"
#endif

namespace vexlan {

#if defined(__x86_64__)

namespace {

[[gnu::always_inline]] inline std::uint64_t maskOf(__m128i bytes, int part) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))) << (16 * part);
}

[[gnu::always_inline]] inline ByteKinds kindsOf(const unsigned char* p) {
  ByteKinds kinds;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    kinds.lineFeed |= maskOf(is('\n'), part);
    kinds.blank |= maskOf(_mm_or_si128(is(' '), is('\t')), part);
    kinds.comma |= maskOf(is(','), part);
    kinds.carriageReturn |= maskOf(is('\r'), part);
    kinds.digit |= maskOf(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero), part);
    kinds.point |= maskOf(is('.'), part);
    kinds.sign |= maskOf(_mm_or_si128(is('+'), is('-')), part);
    // d, e, D and E, and no other byte, become e with the bits 0x21 set.
    kinds.letter |= maskOf(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x21)), _mm_set1_epi8('e')), part);
    kinds.lowDigit |= maskOf(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8('1')), part);
  }
  return kinds;
}

}  // namespace

DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<kindsOf>(p, end, limit);
}

bool avx2ScanAvailable() {
  // What the AVX2 unit is built for: AVX2 with the bit instructions that
  // every processor with AVX2 has.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }();
  return available;
}

DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  static_assert(kScanSlack >= 64, "the scan reads the 64 bytes from any place before the bytes' end");
  return avx2ScanAvailable() ? scanDroppedRowsAvx2(p, end, limit) : scanDroppedRowsSse2(p, end, limit);
}

#else

DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char*, std::int64_t) {
  return {0, p, nullptr, false};
}
DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanDroppedRows(p, end, limit);
}
DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanDroppedRows(p, end, limit);
}
bool avx2ScanAvailable() { return false; }

#endif

}  // namespace vexlan
