// The rows before a window, checked 64 bytes at a time (dropped_row_rules.h
// has the rules), on every processor.
//
//   scanDroppedRows("1 2\n3 4\n5", end, 10) -> rows 2, next at "5", lastRow at "3 4"
//   scanDroppedRows("1 2\n3*4\n", end, 10)  -> rows 1, next at "3*4", stoppedAtFault
//   droppedRowScanForms()                   -> avx2, sse2, portable on this x86-64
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
// the AVX2 scan where the processor has it, else the SSE2 scan on x86-64,
// the NEON scan on aarch64 and the portable scan on every other processor;
// all of them take the same rows.
DroppedRowScan scanDroppedRows(const unsigned char* p, const unsigned char* end, std::int64_t limit);

// The x86-64 scans on their own, for the tests; the AVX2 scan only where
// avx2ScanAvailable() is true (elsewhere both are scanDroppedRows).  With
// the SSE2 scan chosen for testing, scanDroppedRows takes it on every
// x86-64 processor (for the benchmark of the processors without AVX2); with
// the portable scan chosen, it takes that one on every processor.
DroppedRowScan scanDroppedRowsSse2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsAvx2(const unsigned char* p, const unsigned char* end, std::int64_t limit);
DroppedRowScan scanDroppedRowsPortable(const unsigned char* p, const unsigned char* end, std::int64_t limit);
bool avx2ScanAvailable();
void chooseSse2ScanForTesting(bool chosen);
void choosePortableScanForTesting(bool chosen);

// The words the rules work out for one 64-byte step, bit i for byte i: the
// kinds of the bytes and the faults (dropped_row_rules.h).  Every form of
// the scan must give the same words for the same bytes.
struct DroppedRowMasks {
  std::uint64_t lineFeed, blank, comma, carriageReturn, digit, point, sign, letter, lowDigit, faults;
  bool operator==(const DroppedRowMasks&) const = default;
};

// One form of the scan, for the tests and the benchmark: `scan` works as
// scanDroppedRows; `masks` fills in the words of `steps` steps of 64 bytes
// from `p` on, `p` at a line's start, reading exactly those bytes.
struct DroppedRowScanForm {
  const char* name;  // "avx2", "sse2", "neon" or "portable"
  DroppedRowScan (*scan)(const unsigned char* p, const unsigned char* end, std::int64_t limit);
  void (*masks)(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
};

// The forms this processor runs, the one scanDroppedRows takes first.
std::span<const DroppedRowScanForm> droppedRowScanForms();

// The words of each form, for droppedRowScanForms(); the AVX2 and NEON
// ones only on the processors it lists them for.
void droppedRowMasksSse2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksAvx2(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksNeon(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
void droppedRowMasksPortable(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks);
DroppedRowScan scanDroppedRowsNeon(const unsigned char* p, const unsigned char* end, std::int64_t limit);

}  // namespace vexlan
