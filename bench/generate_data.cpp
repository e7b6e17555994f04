// Writes a benchmark data file of a given number of rows, in one of the
// layouts of bench_rows.h (the same values in each).
//
//   vexlan_bench_data 20000000 big.dat                 -> about 330 MB
//   vexlan_bench_data 2000 small.dat 2                 -> another seed, 2000 rows
//   vexlan_bench_data 20000000 csv.dat 1 csv           -> the values of big.dat as "a,b"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "bench_rows.h"

namespace {

// Bytes gathered before each write.
constexpr std::size_t kWriteChunk = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  using vexlan::bench::Layout;
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s ROWS OUTPUT [SEED [LAYOUT]]\nlayouts:", argv[0]);
    for (const auto& entry : vexlan::bench::kLayoutNames) std::fprintf(stderr, " %s", entry.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const unsigned long long rows = std::strtoull(argv[1], nullptr, 10);
  const unsigned long long seed = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  Layout layout = Layout::Plain;
  if (argc == 5) {
    const auto* found = std::find_if(std::begin(vexlan::bench::kLayoutNames), std::end(vexlan::bench::kLayoutNames),
                                     [&](const auto& entry) { return std::strcmp(entry.name, argv[4]) == 0; });
    if (found == std::end(vexlan::bench::kLayoutNames)) {
      std::fprintf(stderr, "%s: no layout \"%s\"\n", argv[0], argv[4]);
      return 2;
    }
    layout = found->layout;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::vector<char> chunk(kWriteChunk + vexlan::bench::kMaxBenchRowLength);
  std::size_t used = 0;
  for (unsigned long long row = 1; row <= rows; ++row) {
    used += static_cast<std::size_t>(vexlan::bench::formatLayoutRow(row, seed, layout, chunk.data() + used));
    if (used >= kWriteChunk || row == rows) {
      if (std::fwrite(chunk.data(), 1, used, file) != used) {
        std::perror(argv[2]);
        return 1;
      }
      used = 0;
    }
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
