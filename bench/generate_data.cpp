// Writes a benchmark data file of a given number of rows.
//
//   vexlan_bench_data 20000000 big.dat      -> about 330 MB
//   vexlan_bench_data 2000 small.dat 2      -> another seed, 2000 rows
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_rows.h"

namespace {

// Bytes gathered before each write.
constexpr std::size_t kWriteChunk = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s ROWS OUTPUT [SEED]\n", argv[0]);
    return 2;
  }
  const unsigned long long rows = std::strtoull(argv[1], nullptr, 10);
  const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::vector<char> chunk(kWriteChunk + vexlan::bench::kMaxBenchRowLength);
  std::size_t used = 0;
  for (unsigned long long row = 1; row <= rows; ++row) {
    used += static_cast<std::size_t>(vexlan::bench::formatBenchRow(row, seed, chunk.data() + used));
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
