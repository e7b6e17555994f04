// The rows before a window, checked 64 bytes at a time (dropped_row_rules.h
// has the rules), on every processor.
//
//   scanDroppedRows("1 2\n3 4\n5", end, 10) -> rows 2, next at "5", lastRow at "3 4"
//   scanDroppedRows("1 2\n3*4\n", end, 10)  -> rows 1, next at "3*4", stoppedAtFault
//   droppedRowScanForms()                   -> avx512, avx2, sse2, portable on an x86-64
//                                              with AVX-512
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexlan {

// The rows from a line's start on that the scan finds certain to be plain:
// each two values without a stop, its LF before the end of the bytes.
// `next` is just past the last one's LF (the start when there is none),
// `lastRow` its start (nullptr when there is none); `stoppedAtFault` tells
// that the rows end before one the scan does not take, not at the end of
// the bytes or at the limit.
struct DroppedRowScan {
  std::int64_t rows;
  const unsigned char* next;
  const unsigned char* lastRow;
  bool stoppedAtFault;
};

// At most `limit` rows from `p` on, within the bytes before `end`, of which
// the 64 bytes from any place before `end` may be read (kScanSlack).  Takes
// the widest scan the processor has: AVX-512, AVX2, else SSE2 on x86-64,
// the NEON scan on aarch64 and the portable scan on every other processor;
// all of them take the same rows.
DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* end, std::int64_t limit);

// What a scan that went to the end of its bytes hands on to the next, so
// that after the refill, which moves the unfinished row to the front of the
// buffer with the next block behind it, the scan goes on from the first new
// byte instead of from the row's start again.  It takes the same rows:
// what the rows before hand on to a row's start is settled by their line
// feeds.  Only the AVX-512 scan hands one on; `held` is false otherwise.
struct DroppedRowScanCarry {
  // The AVX-512 scan's state: 21 words of 512 bits.
  static constexpr int kStateSize = 21 * 64;
  alignas(64) unsigned char state[kStateSize];
  bool held = false;
};

// scanDroppedRows from `p`, a row's start, of which the bytes before `from`
// are the last ones the scan that filled `carry` went through (with `carry`
// held; `from` is not looked at otherwise).  Leaves `carry` held when the
// scan went to the end of the bytes and the next can go on from there.
DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                               std::int64_t limit, DroppedRowScanCarry& carry);

// The scans on their own, for the tests; the AVX2 scan only where
// avx2ScanAvailable() is true, the AVX-512 scan only where
// avx512ScanAvailable() is (elsewhere the x86-64 ones are scanDroppedRows).
DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                                     std::int64_t limit, DroppedRowScanCarry& carry);
DroppedRowScan scanDroppedRowsPortable(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsNeon(const unsigned char* p, const unsigned char* end, std::int64_t limit);
bool avx2ScanAvailable();
bool avx512ScanAvailable();

// The widest scan scanDroppedRows may take, for the tests and the benchmark
// of processors that lack the wider ones: with Sse2 chosen it takes the
// SSE2 scan on every x86-64 processor, with Portable the portable scan on
// every processor.  Avx512 (the default) lets it take the widest there is.
enum class ScanWidth : unsigned char { Portable, Sse2, Avx2, Avx512 };
void chooseWidestScanForTesting(ScanWidth widest);
void chooseSse2ScanForTesting(bool chosen);      // Sse2, or back to Avx512
void choosePortableScanForTesting(bool chosen);  // Portable, or back to Avx512

// The words the rules work out for one 64-byte step, bit i for byte i: the
// kinds of the bytes and the faults (dropped_row_rules.h).  Every form of
// the scan must give the same words for the same bytes.
struct DroppedRowMasks {
  std::uint64_t lineFeed, blank, comma, carriageReturn, digit, point, sign, letter, lowDigit, faults;
  bool operator==(const DroppedRowMasks&) const = default;
};

// One form of the scan, for the tests and the benchmark: `scan` works as
// scanDroppedRows; `masks` fills in the words of `steps` steps of 64 bytes
// from `p` on, `p` at a line's start, reading exactly those bytes;
// `carriedScan`, for a form that hands a carry on over a refill, works as
// the scanDroppedRows that takes one (nullptr for the others).
struct DroppedRowScanForm {
  const char* name;  // "avx512", "avx2", "sse2", "neon" or "portable"
  DroppedRowScan (*scan)(const unsigned char* p, const unsigned char* end, std::int64_t limit);
  void (*masks)(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
  DroppedRowScan (*carriedScan)(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                                std::int64_t limit, DroppedRowScanCarry& carry) = nullptr;
};

// The forms this processor runs, the one scanDroppedRows takes first.
std::span<const DroppedRowScanForm> droppedRowScanForms();

// The words of each form, for droppedRowScanForms(); the AVX-512, AVX2 and
// NEON ones only on the processors it lists them for.
void droppedRowMasksSse2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksAvx2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksAvx512(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksNeon(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksPortable(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);

}  // namespace vexlan
