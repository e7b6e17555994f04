// The rows before a window, checked 64 bytes at a time on x86-64
// processors (dropped_row_rules.h has the rules).
//
//   scanDroppedRows("1 2\n3 4\n5", end, 10) -> rows 2, next at "5", lastRow at "3 4"
//   scanDroppedRows("1 2\n3*4\n", end, 10)  -> rows 1, next at "3*4", stoppedAtFault
#pragma once

#include <cstdint>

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
// the widest scan the processor has: AVX-512, AVX2, else SSE2; on other
// processors it takes no row and reports a fault, so that the caller reads
// the rows one by one.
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
// avx512ScanAvailable() is.  All of them give the same rows.
DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* from, const unsigned char* end,
                                     std::int64_t limit, DroppedRowScanCarry& carry);
bool avx2ScanAvailable();
bool avx512ScanAvailable();

// The widest scan scanDroppedRows may take, for the tests and the benchmark
// of processors that lack the wider ones: with Sse2 chosen it takes the
// SSE2 scan on every x86-64 processor.  Avx512 (the default) lets it take
// the widest there is.
enum class ScanWidth : unsigned char { Sse2, Avx2, Avx512 };
void chooseWidestScanForTesting(ScanWidth widest);
void chooseSse2ScanForTesting(bool chosen);  // Sse2, or back to Avx512

}  // namespace vexlan
