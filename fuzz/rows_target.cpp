// Fuzz target for the row shortcut: a data file's bytes read row after row
// through the data-file source, which takes plain rows straight out of its
// block buffer, and through the general scanner alone must give the same
// values and end in the same stop.
// A third reading takes the rows in runs of dropped rows (readDroppedRows,
// as the reader does before the window), each run's last row kept, and a
// row that ends a run early read on its own: the kept rows must hold the
// general scanner's bits for their row numbers, and the stop must come at
// the same row with the same number.
//
//   any bytes -> the bits of every pair read and the stop number, alike all ways
//
// The SSE2 and AVX2 dropped-row scans must take the same rows of the input.
//
// One input in four is
// handed to the data-file source in short reads (1 to 64 bytes, as a pipe
// may give them), so that rows are cut and carried over at every place;
// inputs longer than a block are cut at the block ends.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "invariant_check.h"
#include "memory_source.h"
#include "textio/dropped_row_scan.h"
#include "textio/textio.h"

namespace vexlan::testing {
namespace {

struct Reading {
  std::vector<std::uint32_t> values;
  ErrorNumber stop;
};

Reading readEveryRow(const std::string& file, MemorySource::Reading way, std::size_t chunk) {
  MemorySource data(file, way, chunk, "rows");
  Reading reading;
  float first = 7.0f, second = 7.0f;
  reading.stop = MemorySource::stopOf([&] {
    for (;;) {
      readRowPair(data.source, first, second);
      reading.values.push_back(std::bit_cast<std::uint32_t>(first));
      reading.values.push_back(std::bit_cast<std::uint32_t>(second));
    }
  });
  return reading;
}

struct KeptRow {
  std::size_t row;  // 1 for the first
  std::uint32_t first;
  std::uint32_t second;
};

struct RunReading {
  std::vector<KeptRow> kept;
  std::size_t rowsRead = 0;
  ErrorNumber stop;
};

// Runs of 1 to 48 rows, their lengths taken from the file's bytes in turn.
RunReading readInRuns(const std::string& file, std::size_t chunk) {
  MemorySource data(file, MemorySource::kDataFile, chunk, "rows");
  RunReading reading;
  float first = 7.0f, second = 7.0f;
  const auto keep = [&] {
    reading.kept.push_back(
        {reading.rowsRead, std::bit_cast<std::uint32_t>(first), std::bit_cast<std::uint32_t>(second)});
  };
  reading.stop = MemorySource::stopOf([&] {
    for (std::size_t run = 0;; ++run) {
      const std::int64_t wanted =
          1 + (file.empty() ? 0 : static_cast<unsigned char>(file[run % file.size()]) % 48);
      const std::int64_t done = readDroppedRows(data.source, wanted, first, second);
      check(done >= 0 && done <= wanted, "readDroppedRows read more rows than asked");
      reading.rowsRead += static_cast<std::size_t>(done);
      if (done > 0) keep();
      if (done < wanted) {
        readRowPair(data.source, first, second);
        ++reading.rowsRead;
        keep();
      }
    }
  });
  return reading;
}

// The scans of the dropped rows agree on `file`, scanned whole.
void checkScansAgree(const std::string& file) {
  if (!avx2ScanAvailable()) return;
  std::string bytes = file;
  bytes.append(kScanSlack, '\0');
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::int64_t limit = static_cast<std::int64_t>(file.size()) + 1;
  const DroppedRowScan sse2 = scanDroppedRowsSse2(begin, begin + file.size(), limit);
  const auto same = [&](const DroppedRowScan& scan) {
    return sse2.rows == scan.rows && sse2.next == scan.next && sse2.lastRow == scan.lastRow &&
           sse2.stoppedAtFault == scan.stoppedAtFault;
  };
  check(same(scanDroppedRowsAvx2(begin, begin + file.size(), limit)), "the SSE2 and AVX2 scans take different rows");
  if (avx512ScanAvailable()) {
    check(same(scanDroppedRowsAvx512(begin, begin + file.size(), limit)),
          "the SSE2 and AVX-512 scans take different rows");
  }
}

}  // namespace
}  // namespace vexlan::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlan::testing;
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::size_t chunk = size % 4 == 1 ? 1 + data[size / 2] % 64 : 0;
  const Reading fromFile = readEveryRow(file, MemorySource::kDataFile, chunk);
  const Reading fromGeneral = readEveryRow(file, MemorySource::kGeneralScanner, 0);
  check(fromFile.stop == fromGeneral.stop, "the two readings end in different stops");
  check(fromFile.values == fromGeneral.values, "the two readings read different values");
  checkScansAgree(file);
  const RunReading inRuns = readInRuns(file, chunk);
  const std::size_t rows = fromGeneral.values.size() / 2;
  check(inRuns.stop == fromGeneral.stop, "the reading in runs ends in a different stop");
  check(inRuns.rowsRead == rows, "the reading in runs stops at a different row");
  for (const KeptRow& kept : inRuns.kept) {
    check(kept.row >= 1 && kept.row <= rows, "the reading in runs kept a row the others did not read");
    check(kept.first == fromGeneral.values[2 * (kept.row - 1)] &&
              kept.second == fromGeneral.values[2 * (kept.row - 1) + 1],
          "the reading in runs kept different values");
  }
  return 0;
}
