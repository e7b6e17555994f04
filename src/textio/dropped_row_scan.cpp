// The dropped-row scan on every x86-64 processor (SSE2), and the choice of
// the scan each processor takes: AVX-512 or AVX2 where the x86-64
// processor has it, NEON on aarch64, the portable scan elsewhere; the rules
// are in dropped_row_rules.h.  Every scan gives the same rows: the SSE2,
// AVX2, NEON and portable scans differ only in the sorting of the bytes
// into their kinds and the way the words are added, and the AVX-512 scan
// works out the rules of eight 64s at once.
#include "textio/dropped_row_scan.h"

#include <atomic>

#include "textio/textio.h"

#if defined(__x86_64__)
#include "textio/dropped_row_rules.h"
#endif

namespace vexlan {

namespace {
std::atomic<ScanWidth> widestChosen{ScanWidth::Avx512};
}  // namespace

void chooseWidestScanForTesting(ScanWidth widest) { widestChosen.store(widest, std::memory_order_relaxed); }
void chooseSse2ScanForTesting(bool chosen) {
  chooseWidestScanForTesting(chosen ? ScanWidth::Sse2 : ScanWidth::Avx512);
}
void choosePortableScanForTesting(bool chosen) {
  chooseWidestScanForTesting(chosen ? ScanWidth::Portable : ScanWidth::Avx512);
}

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

void droppedRowMasksSse2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  masksWith<Sse2Bytes>(p, steps, masks);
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

bool avx512ScanAvailable() {
  // What the AVX-512 unit is built for (the check takes in the system's
  // saving of the 512-bit registers).
  static const bool available = [] {
    __builtin_cpu_init();
    return avx2ScanAvailable() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq") &&
           __builtin_cpu_supports("gfni");
  }();
  return available;
}

namespace {
// The scan scanDroppedRows takes.
ScanWidth takenWidth() {
  const ScanWidth widest = widestChosen.load(std::memory_order_relaxed);
  if (widest == ScanWidth::Portable) return ScanWidth::Portable;
  if (widest == ScanWidth::Avx512 && avx512ScanAvailable()) return ScanWidth::Avx512;
  if (widest >= ScanWidth::Avx2 && avx2ScanAvailable()) return ScanWidth::Avx2;
  return ScanWidth::Sse2;
}
}  // namespace

DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  static_assert(kScanSlack >= 64, "the scan reads the 64 bytes from any place before the bytes' end");
  switch (takenWidth()) {
    case ScanWidth::Avx512: return scanDroppedRowsAvx512(p, end, limit);
    case ScanWidth::Avx2: return scanDroppedRowsAvx2(p, end, limit);
    case ScanWidth::Portable: return scanDroppedRowsPortable(p, end, limit);
    case ScanWidth::Sse2: break;
  }
  return scanDroppedRowsSse2(p, end, limit);
}

DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                               std::int64_t limit, DroppedRowScanCarry& carry) {
  if (takenWidth() == ScanWidth::Avx512) return scanDroppedRowsAvx512(p, from, end, limit, carry);
  carry.held = false;
  return scanDroppedRows(p, end, limit);
}

std::span<const DroppedRowScanForm> droppedRowScanForms() {
  static constexpr DroppedRowScanForm kForms[] = {
      {"avx512", scanDroppedRowsAvx512, droppedRowMasksAvx512, scanDroppedRowsAvx512},
      {"avx2", scanDroppedRowsAvx2, droppedRowMasksAvx2},
      {"sse2", scanDroppedRowsSse2, droppedRowMasksSse2},
      {"portable", scanDroppedRowsPortable, droppedRowMasksPortable}};
  return std::span(kForms).subspan(avx512ScanAvailable() ? 0 : avx2ScanAvailable() ? 1 : 2);
}

#else

DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  static_assert(kScanSlack >= 64, "the scan reads the 64 bytes from any place before the bytes' end");
#if defined(__aarch64__)
  if (widestChosen.load(std::memory_order_relaxed) != ScanWidth::Portable) return scanDroppedRowsNeon(p, end, limit);
#endif
  return scanDroppedRowsPortable(p, end, limit);
}
DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanDroppedRows(p, end, limit);
}
DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanDroppedRows(p, end, limit);
}
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanDroppedRows(p, end, limit);
}
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char*, const unsigned char* end,
                                     std::int64_t limit, DroppedRowScanCarry& carry) {
  carry.held = false;
  return scanDroppedRows(p, end, limit);
}
DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                               std::int64_t limit, DroppedRowScanCarry& carry) {
  return scanDroppedRowsAvx512(p, from, end, limit, carry);
}
bool avx2ScanAvailable() { return false; }
bool avx512ScanAvailable() { return false; }

std::span<const DroppedRowScanForm> droppedRowScanForms() {
  static constexpr DroppedRowScanForm kForms[] = {
#if defined(__aarch64__)
      {"neon", scanDroppedRowsNeon, droppedRowMasksNeon},
#endif
      {"portable", scanDroppedRowsPortable, droppedRowMasksPortable}};
  return kForms;
}

#endif

}  // namespace vexlan
