// The library read from many threads at once: every format (EDF+, BDF,
// BrainVision, a table, a text data file), single sweeps and averages, the
// same file on several threads and different files side by side, each read
// giving the bits one thread gives, and a report computed meanwhile the same
// as alone.  Run under ThreadSanitizer too, where a race is an error of its own.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "raw_edf.h"
#include "report/request.h"
#include "report/writers.h"
#include "scratch_files.h"

namespace vexlan::report {
namespace {

constexpr int kThreads = 16;
constexpr int kReadsPerThread = 200;

std::string example(const std::string& name) { return std::string(VEXLAN_EXAMPLES) + "/" + name; }

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool sameRead(const RecordingResult& a, const RecordingResult& b) {
  return sameBits(a.right, b.right) && sameBits(a.left, b.left) && a.row == b.row && a.sweeps == b.sweeps &&
         a.rejected == b.rejected && a.failed() == b.failed();
}

// od.dat's first 800 rows as a table with a marker column (1 at rows 301
// and 401), and as an EDF+ file of 256 Hz with the annotation "flash".
std::string writeTable(const testing::ScratchFiles& files) {
  std::ifstream data(example("od.dat"));
  std::ostringstream table;
  table << "O4,O3,Marker\n";
  int row = 0;
  for (std::string right, left; row < 800 && data >> right >> left;) {
    ++row;
    table << right << ',' << left << ',' << (row == 301 || row == 401 ? "1" : "0") << '\n';
  }
  return files.write("table.csv", table.str());
}

std::string writeEdf(const testing::ScratchFiles& files) {
  std::vector<std::int32_t> o4, o3;
  for (int k = 0; k < 4 * 256; ++k) {
    o4.push_back((k * 37) % 2001 - 1000);
    o3.push_back((k * 53) % 1601 - 800);
  }
  const std::string path = files.folder() + "/flash.edf";
  testing::writeRawEdf(path, false,
                       {{"O4", "-3276.8", "3276.7", -32768, 32767, 256, o4},
                        {"O3", "-3276.8", "3276.7", -32768, 32767, 256, o3}},
                       {"+0\x14\x14", "+1\x14\x14+1.5\x14\x66lash\x14", "+2\x14\x14", "+3\x14\x14"});
  return path;
}

RecordingRequest request(const std::string& file, const std::string& stimulus, std::optional<float> frequency,
                         ChannelLabels channels = {"O4", "O3"}, std::optional<std::string> markers = {}) {
  RecordingRequest made;
  made.file = file;
  made.stimulus = stimulus;
  made.reading.frequency = frequency;
  made.reading.channels = channels;
  made.reading.markers = markers;
  return made;
}

TEST(ReadingThreads, EveryFormatGivesOneThreadsBits) {
  const testing::ScratchFiles files("vexlan-threads");
  const std::string table = writeTable(files), edf = writeEdf(files);
  const std::vector<RecordingRequest> requests = {
      request(example("od.dat"), "301", 1000.0f),
      request(example("os.dat"), "301,302", 1000.0f),
      request(example("vep.bdf"), "1#1", std::nullopt, {"O4-Fz", "O3-Fz"}, "Status"),
      request(example("vep.bdf"), "2#all", std::nullopt, {"O4-Fz", "O3-Fz"}, "Status"),
      request(example("vep.vhdr"), "S  1", std::nullopt, {"O4-Fz", "O3-Fz"}),
      request(table, "1#all", 1000.0f, {"O4", "O3"}, "Marker"),
      request(table, "301", 1000.0f),
      request(edf, "flash", std::nullopt),
  };
  std::vector<RecordingResult> alone;
  for (const RecordingRequest& one : requests) {
    alone.push_back(readRecording(one));
    ASSERT_FALSE(alone.back().failed()) << one.file << "@" << one.stimulus << ": " << alone.back().failure.line();
  }
  ReportRequest pairs;
  pairs.od = {{example("od.dat"), "301"}, {example("od.dat"), "302"}};
  pairs.os = {{example("os.dat"), "301"}};
  pairs.reading.frequency = 1000.0f;
  const std::string reportAlone = writeCsv(computeReport(pairs));

  std::atomic<int> differing{0}, thrown{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        for (int k = 0; k < kReadsPerThread; ++k) {
          // Thread t starts at its own request: the same file on several
          // threads, different files side by side.
          const std::size_t which = static_cast<std::size_t>(t + k) % (requests.size() + 1);
          if (which == requests.size()) {
            if (writeCsv(computeReport(pairs)) != reportAlone) ++differing;
          } else if (!sameRead(readRecording(requests[which]), alone[which])) {
            ++differing;
          }
        }
      } catch (...) {
        ++thrown;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
  EXPECT_EQ(thrown.load(), 0);
}

}  // namespace
}  // namespace vexlan::report
