// The dropped-row scan on every x86-64 processor (SSE2), and the choice of
// the AVX2 scan where the processor has it; the rules are in
// dropped_row_rules.h.  Both scans give the same rows: only the sorting of
// the bytes into their kinds differs, 16 or 32 bytes at a look.
#include "textio/dropped_row_scan.h"

#include <atomic>

#include "textio/textio.h"

#if defined(__x86_64__)
#include "textio/dropped_row_rules.h"
#endif

namespace vexlan {

namespace {
std::atomic<bool> sse2ScanChosen{false};
}  // namespace

void chooseSse2ScanForTesting(bool chosen) { sse2ScanChosen.store(chosen, std::memory_order_relaxed); }

#if defined(__x86_64__)

namespace {

// 16 bytes at a look.
struct Sse2Bytes {
  static constexpr int kWidth = 16;
  using Vector = __m128i;
  static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector equal(Vector bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector withBits(Vector bytes, char bits) { return _mm_or_si128(bytes, _mm_set1_epi8(bits)); }
  // The digits: a byte minus '0' that is at most 9, unsigned.
  static Vector digits(Vector bytes) {
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
  }
  static std::uint64_t mask(Vector marks) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(marks));
  }
};

}  // namespace

DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<Sse2Bytes>(p, end, limit);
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
  if (avx2ScanAvailable() && !sse2ScanChosen.load(std::memory_order_relaxed)) {
    return scanDroppedRowsAvx2(p, end, limit);
  }
  return scanDroppedRowsSse2(p, end, limit);
}

#else

// No row taken, as at a row the scan gives up: the rows are read row by row.
DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char*, std::int64_t) {
  return {0, p, nullptr, true};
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
