// In-process timings of the two hot paths of a calculation:
//   BM_ReadRowPair               the data-file row scanner over a buffer in
//                                memory, in rows per second
//   BM_ReadDroppedRows/<layout>  the rows before a window, read in runs, over
//                                the same rows in each layout of bench_rows.h
//   BM_ReadDroppedRows/<layout>/avx2  the same with the AVX2 scan, which
//                                processors without AVX-512 take
//   BM_ReadDroppedRows/<layout>/sse2  the same with the SSE2 scan, which
//                                processors without AVX2 take
//   BM_ReadDroppedRows/<layout>/portable  the same with the portable scan,
//                                which processors without a form of their
//                                own take (riscv64)
//   BM_ComputeVexlanCoefficient  one coefficient at 2000 Hz (N 600, M 120)
//
//   vexlan_scanner_benchmark --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "analysis/analysis.h"
#include "bench_rows.h"
#include "recording/recording.h"
#include "textio/dropped_row_scan.h"
#include "textio/textio.h"
#include "console/testing_hooks.h"

namespace {

// Rows of the in-memory data file: large enough that opening it costs
// nothing next to the reading, small enough to stay in the caches' reach.
constexpr std::uint64_t kScannerRows = 1'000'000;
// 0.3 s and 0.06 s at the highest accepted sample frequency, 2000 Hz.
constexpr std::int32_t kWindowSamples2000Hz = 600;
constexpr std::int32_t kAveragingSamples2000Hz = 120;

const std::string& scannerRows() {
  static const std::string rows = [] {
    std::string text;
    text.reserve(kScannerRows * 18);
    char row[vexlan::bench::kMaxBenchRowLength];
    for (std::uint64_t r = 1; r <= kScannerRows; ++r)
      text.append(row, static_cast<std::size_t>(vexlan::bench::formatBenchRow(r, 1, row)));
    return text;
  }();
  return rows;
}

void BM_ReadRowPair(benchmark::State& state) {
  const std::string& rows = scannerRows();
  float first = 0.0f;
  float second = 0.0f;
  for (auto _ : state) {
    vexlan::openDataFileFromMemoryForTesting(reinterpret_cast<const unsigned char*>(rows.data()),
                                             rows.size(), "bench");
    // Exactly the rows the buffer holds: one more would be the end of file,
    // which ends the process.
    for (std::uint64_t r = 0; r < kScannerRows; ++r) {
      vexlan::readRowPair(first, second);
      benchmark::DoNotOptimize(first);
      benchmark::DoNotOptimize(second);
    }
    vexlan::closeDataFile();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScannerRows));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_ReadRowPair)->Unit(benchmark::kMillisecond);

const std::string& layoutRows(vexlan::bench::Layout layout) {
  static std::string rows[std::size(vexlan::bench::kLayoutNames)];
  std::string& text = rows[static_cast<std::size_t>(layout)];
  if (text.empty()) {
    text.reserve(kScannerRows * 34);
    char row[vexlan::bench::kMaxBenchRowLength];
    for (std::uint64_t r = 1; r <= kScannerRows; ++r)
      text.append(row, static_cast<std::size_t>(vexlan::bench::formatLayoutRow(r, 1, layout, row)));
  }
  return text;
}

void BM_ReadDroppedRows(benchmark::State& state, vexlan::bench::Layout layout, vexlan::ScanWidth widest) {
  const std::string& rows = layoutRows(layout);
  vexlan::chooseWidestScanForTesting(widest);
  float first = 0.0f;
  float second = 0.0f;
  for (auto _ : state) {
    vexlan::openDataFileFromMemoryForTesting(reinterpret_cast<const unsigned char*>(rows.data()),
                                             rows.size(), "bench");
    const std::int64_t done =
        vexlan::readDroppedRows(vexlan::dataFileSource(), kScannerRows, first, second);
    if (done != static_cast<std::int64_t>(kScannerRows)) state.SkipWithError("a row left the runs");
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(second);
    vexlan::closeDataFile();
  }
  vexlan::chooseWidestScanForTesting(vexlan::ScanWidth::Avx512);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScannerRows));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}

const bool kLayoutBenchmarksRegistered = [] {
  for (const auto& entry : vexlan::bench::kLayoutNames) {
    for (const auto& [widest, suffix] : {std::pair{vexlan::ScanWidth::Avx512, ""},
                                         std::pair{vexlan::ScanWidth::Avx2, "/avx2"},
                                         std::pair{vexlan::ScanWidth::Sse2, "/sse2"},
                                         std::pair{vexlan::ScanWidth::Portable, "/portable"}}) {
      benchmark::RegisterBenchmark((std::string("BM_ReadDroppedRows/") + entry.name + suffix).c_str(),
                                   BM_ReadDroppedRows, entry.layout, widest)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

// Two eyes with a clear response in opposite hemispheres, so that the
// products are mixed in sign and never all zero.
void fillRecordings(vexlan::EyeRecording& od, vexlan::EyeRecording& os) {
  char row[vexlan::bench::kMaxBenchRowLength];
  for (int k = 1; k <= vexlan::kMaxWindowSamples; ++k) {
    vexlan::bench::formatBenchRow(static_cast<std::uint64_t>(k), 3, row);
    const float a = std::stof(row);
    vexlan::bench::formatBenchRow(static_cast<std::uint64_t>(k), 4, row);
    const float b = std::stof(row);
    od.firstColumn[k] = a;
    od.secondColumn[k] = 0.5f * b;
    os.firstColumn[k] = 0.5f * a + b;
    os.secondColumn[k] = a;
  }
}

void BM_ComputeVexlanCoefficient(benchmark::State& state) {
  static vexlan::EyeRecording od;
  static vexlan::EyeRecording os;
  static vexlan::CoefficientWork work;
  fillRecordings(od, os);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexlan::computeVexlanCoefficient(work, od, os, kWindowSamples2000Hz,
                                                              kAveragingSamples2000Hz)
                                 .coefficient);
  }
}
BENCHMARK(BM_ComputeVexlanCoefficient)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
