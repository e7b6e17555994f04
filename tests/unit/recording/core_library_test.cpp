// The core library's entry points: windows read into caller-owned state,
// faults returned as values (and the process going on), and pairs computed
// as a fresh session would, on several threads at once.  (The console's
// reader agreeing with the library's is a test of the console's.)
#include <barrier>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "analysis/analysis.h"
#include "recording/recording.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

namespace fs = std::filesystem;

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

class CoreLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlan-core-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Writes `bytes` as the file `name` of the scratch folder; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = (directory_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Rows "k -k" for k = 1 to count.
  static std::string rows(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += std::to_string(k) + " " + std::to_string(-k) + "\n";
    return text;
  }

  fs::path directory_;
};

// One window read through the library's reader.
struct Reading {
  std::unique_ptr<DataFileReader> reader = std::make_unique<DataFileReader>();
  EyeRecording eye;
  RowValues last;
  Fault fault;

  void of(const std::string& path, std::int32_t stimulusRow, std::int32_t windowSamples) {
    fault = readRecordingWindowFromFile(*reader, path, stimulusRow, windowSamples, last, eye);
  }
};

TEST_F(CoreLibraryTest, ReadsTheWindowAndLeavesTheLastRowsValues) {
  const std::string path = write("a.dat", rows(40) + "patient notes: not numbers\n");
  Reading r;
  r.eye.firstColumn[31] = 99.0f;
  r.of(path, 5, 30);
  ASSERT_FALSE(r.fault) << faultCode(r.fault) << " " << faultMessage(r.fault);
  for (int k = 1; k <= 30; ++k) {
    EXPECT_EQ(r.eye.firstColumn[k], static_cast<float>(k + 4));
    EXPECT_EQ(r.eye.secondColumn[k], static_cast<float>(-(k + 4)));
  }
  EXPECT_EQ(r.eye.firstColumn[31], 99.0f);  // above the window: untouched
  EXPECT_EQ(r.last.first, 34.0f);
  EXPECT_EQ(r.last.second, -34.0f);
  EXPECT_EQ(read(path), rows(40) + "patient notes: not numbers\n");
}

TEST_F(CoreLibraryTest, LeftOutValuesComeFromTheGivenPairAndNeverAreNaN) {
  // A NaN start shows which elements were carried in from the initial pair.
  const std::string path = write("b.dat", ",5\n2 -2\n3,,\n" + rows(30).substr(12));
  Reading r;
  r.last = {std::nanf(""), std::nanf("")};
  r.of(path, 1, 3);
  ASSERT_FALSE(r.fault);
  EXPECT_TRUE(std::isnan(r.eye.firstColumn[1]));
  EXPECT_EQ(r.eye.secondColumn[1], 5.0f);
  EXPECT_EQ(r.eye.firstColumn[3], 3.0f);
  EXPECT_EQ(r.eye.secondColumn[3], -2.0f);  // kept from row 2
}

TEST_F(CoreLibraryTest, RowsBeforeTheWindowHandTheirValuesOnToALeftOutValue) {
  // Rows 1, 2 and 5 are plain; row 3 leaves out its second value, row 4 its
  // first, so they take what the rows before them left.
  const std::string path = write("c.dat", "1 2\n3 4\n5,,\n,6\n7 8\n" + rows(40));
  const struct {
    std::int32_t stimulusRow;
    float first;
    float second;
  } cases[] = {{3, 5.0f, 4.0f}, {4, 5.0f, 6.0f}, {5, 7.0f, 8.0f}};
  Reading r;
  for (const auto& c : cases) {
    r.of(path, c.stimulusRow, 30);
    ASSERT_FALSE(r.fault) << c.stimulusRow;
    EXPECT_EQ(r.eye.firstColumn[1], c.first) << c.stimulusRow;
    EXPECT_EQ(r.eye.secondColumn[1], c.second) << c.stimulusRow;
  }
}

struct FaultCase {
  const char* name;
  std::string file;  // no file at all when "-"
  std::int32_t stimulusRow;
  ErrorNumber number;
  Statement statement;
  std::int64_t row;
  const char* code;
  const char* message;
};

TEST_F(CoreLibraryTest, EveryKindOfFaultComesBackAsAValueAndTheProcessGoesOn) {
  fs::create_directory(directory_ / "folder");
  const std::string good = write("good.dat", rows(30));
  const FaultCase cases[] = {
      {"short.dat", rows(33), 5, ErrorNumber::EndOfFile, Statement::Read, 34, "F6501",
       "end of file encountered"},
      {"empty.dat", "", 1, ErrorNumber::EndOfFile, Statement::Read, 1, "F6501",
       "end of file encountered"},
      {"word.dat", rows(6) + "1.5 abc\n" + rows(30), 1, ErrorNumber::InvalidReal, Statement::Read,
       7, "F6103", "invalid REAL"},
      {"word-before-window.dat", rows(6) + "1.5 abc\n" + rows(30), 25, ErrorNumber::InvalidReal,
       Statement::Read, 7, "F6103", "invalid REAL"},
      {"huge-before-window.dat", rows(2) + "1e39 0\n" + rows(30), 10, ErrorNumber::RealOverflow,
       Statement::Read, 3, "F6104", "REAL math overflow"},
      {"heading.dat", "right left\n" + rows(30), 20, ErrorNumber::InvalidReal, Statement::Read, 1,
       "F6103", "invalid REAL"},
      {"huge.dat", rows(2) + "1e39 0\n" + rows(30), 1, ErrorNumber::RealOverflow, Statement::Read,
       3, "F6104", "REAL math overflow"},
      {"quoted.dat", rows(3) + "'a' 1\n" + rows(30), 1, ErrorNumber::NotANumber, Statement::Read, 4,
       "F6504", "invalid number in list-directed input"},
      {"repeat.dat", "0*1 2\n" + rows(30), 1, ErrorNumber::RepeatNotPositive, Statement::Read, 1,
       "F6502", "positive integer expected in repeat field"},
      {"cr-only.dat", "1 2\r3 4\r5 6\r", 1, ErrorNumber::EndOfFile, Statement::Read, 2, "F6501",
       "end of file encountered"},
      {"missing.dat", "-", 1, ErrorNumber::FileNotFound, Statement::Open, 0, "F6416",
       "file not found"},
      {"folder", "-", 1, ErrorNumber::AccessNotAllowed, Statement::Open, 0, "F6414",
       "access not allowed"},
  };
  Reading r;
  for (const FaultCase& c : cases) {
    const std::string path =
        c.file == "-" ? (directory_ / c.name).string() : write(c.name, c.file);
    r.of(path, c.stimulusRow, 30);
    EXPECT_EQ(r.fault.kind, Fault::Kind::InputOutput) << c.name;
    EXPECT_EQ(r.fault.number, c.number) << c.name;
    EXPECT_EQ(r.fault.statement, c.statement) << c.name;
    EXPECT_EQ(r.fault.row, c.row) << c.name;
    EXPECT_EQ(r.fault.unitName(), path) << c.name;
    EXPECT_EQ(faultCode(r.fault), c.code) << c.name;
    EXPECT_EQ(faultMessage(r.fault), c.message) << c.name;
    // The same reader goes on with the next file.
    r.of(good, 1, 30);
    EXPECT_FALSE(r.fault) << "after " << c.name;
    EXPECT_EQ(r.eye.secondColumn[30], -30.0f) << "after " << c.name;
  }
  EXPECT_FALSE(fs::exists(directory_ / "missing.dat"));  // the library never creates a file
}

TEST_F(CoreLibraryTest, ANamedPipeIsReadUntilItsWriterClosesIt) {
  const std::string path = (directory_ / "pipe").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (const int written : {40, 10}) {
    // The writer opens its end only once the reader has opened its own.
    std::thread writer([&] {
      std::ofstream(path, std::ios::binary) << rows(written);
    });
    Reading r;
    r.of(path, 5, 30);
    writer.join();
    if (written == 40) {
      EXPECT_FALSE(r.fault) << faultCode(r.fault);
      EXPECT_EQ(r.eye.firstColumn[30], 34.0f);
    } else {
      EXPECT_EQ(faultCode(r.fault), "F6501");
      EXPECT_EQ(r.fault.row, 11);
    }
  }
}

// The rows of the worked example: k mod a and k mod b for k = 1 to count.
std::string moduloRows(int count, int a, int b) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += std::to_string(k % a) + " " + std::to_string(k % b) + "\n";
  return text;
}

TEST_F(CoreLibraryTest, APairIsComputedAsAFreshSessionWould) {
  const std::string od = write("od.dat", moduloRows(30, 5, 2));
  const std::string os = write("os.dat", moduloRows(30, 3, 4));
  const auto work = std::make_unique<PairWork>();
  const PairOutcome example = computePairAsFreshSession(*work, 100.0f, od, 1, os, 1);
  ASSERT_FALSE(example.fault);
  EXPECT_EQ(bitsOf(example.coefficient), 0x3EBAC3A4u);

  // Its faults: the OS file one row short, and OD's columns equal.
  const std::string shortOs = write("short-os.dat", moduloRows(29, 3, 4));
  const PairOutcome endOfFile = computePairAsFreshSession(*work, 100.0f, od, 1, shortOs, 1);
  EXPECT_EQ(faultCode(endOfFile.fault), "F6501");
  EXPECT_EQ(faultMessage(endOfFile.fault), "end of file encountered");
  EXPECT_EQ(endOfFile.fault.unitName(), shortOs);
  EXPECT_EQ(endOfFile.fault.row, 30);
  const std::string flatOd = write("flat-od.dat", moduloRows(30, 5, 5));
  const PairOutcome invalid = computePairAsFreshSession(*work, 100.0f, flatOd, 1, os, 1);
  EXPECT_EQ(faultCode(invalid.fault), "M6101");
  EXPECT_EQ(faultMessage(invalid.fault), "floating-point error: invalid");

  // A left-out first value: 0 at the start of the pair, then OD's last row
  // in the same pair (2 at row 30 of this file), never a value of the pair
  // computed before (9, the last row "other" leaves).
  const std::string carriedOd =
      write("carried-od.dat", ",1\n" + moduloRows(29, 5, 2).substr(4) + "2 7\n");
  const std::string carriedOs = write("carried-os.dat", ",1\n" + moduloRows(30, 3, 4).substr(4));
  const PairOutcome first = computePairAsFreshSession(*work, 100.0f, carriedOd, 1, carriedOs, 1);
  ASSERT_FALSE(first.fault);
  EXPECT_EQ(work->od.firstColumn[1], 0.0f);
  EXPECT_EQ(work->os.firstColumn[1], 2.0f);
  const std::string other = write("other.dat", moduloRows(30, 7, 3) + "9 9\n");
  ASSERT_FALSE(computePairAsFreshSession(*work, 100.0f, other, 2, other, 1).fault);
  const PairOutcome again = computePairAsFreshSession(*work, 100.0f, carriedOd, 1, carriedOs, 1);
  EXPECT_EQ(bitsOf(again.coefficient), bitsOf(first.coefficient));
  EXPECT_EQ(work->od.firstColumn[1], 0.0f);
  EXPECT_EQ(work->os.firstColumn[1], 2.0f);

  // And on a fresh PairWork the same bits.
  const auto fresh = std::make_unique<PairWork>();
  EXPECT_EQ(bitsOf(computePairAsFreshSession(*fresh, 100.0f, carriedOd, 1, carriedOs, 1).coefficient),
            bitsOf(first.coefficient));
}

// --- several threads at once ---------------------------------------------------

// Irregular rows of microvolt-scale values in a few spellings, some with a
// value left out, from a fixed generator.
std::string noisyRows(int count, std::uint32_t seed) {
  std::string text;
  std::uint32_t state = seed;
  char row[64];
  for (int k = 1; k <= count; ++k) {
    state = state * 1664525u + 1013904223u;
    const double a = static_cast<double>(state >> 8) / 167772.16 - 50.0;
    state = state * 1664525u + 1013904223u;
    const double b = static_cast<double>(state >> 8) / 167772.16 - 50.0;
    switch (state % 16) {
      case 0: std::snprintf(row, sizeof row, ",%.3f\n", b); break;
      case 1: std::snprintf(row, sizeof row, "%.4e\t%.2E\n", a, b); break;
      case 2: std::snprintf(row, sizeof row, "%.5f , %.1f  extra\n", a, b); break;
      default: std::snprintf(row, sizeof row, "%.4f %.4f\n", a, b); break;
    }
    text += row;
  }
  return text;
}

struct PairJob {
  float sampleFrequency;
  std::string odPath;
  std::int32_t odRow;
  std::string osPath;
  std::int32_t osRow;
};

// What a pair gave, for comparing bit for bit and fault for fault.
struct PairResult {
  std::uint32_t coefficientBits = 0;
  Fault::Kind kind = Fault::Kind::None;
  ErrorNumber number{};
  Statement statement = Statement::Read;
  MathError mathError{};
  std::int64_t row = 0;
  std::string unitName;

  bool operator==(const PairResult&) const = default;
};

PairResult resultOf(PairWork& work, const PairJob& job) {
  const PairOutcome outcome = computePairAsFreshSession(work, job.sampleFrequency, job.odPath,
                                                        job.odRow, job.osPath, job.osRow);
  return {bitsOf(outcome.coefficient), outcome.fault.kind, outcome.fault.number,
          outcome.fault.statement, outcome.fault.mathError, outcome.fault.row,
          std::string(outcome.fault.unitName())};
}

TEST_F(CoreLibraryTest, EightThreadsGiveTheBitsAndFaultsOfOneAfterTheOther) {
  std::vector<PairJob> jobs;
  const float frequencies[] = {100.0f, 125.0f, 512.0f, 1000.0f, 1999.99f, 2000.0f};
  for (int i = 0; i < 12; ++i) {
    const std::string od = write("od" + std::to_string(i) + ".dat",
                                 noisyRows(900, 17u * static_cast<std::uint32_t>(i) + 1u));
    const std::string os = write("os" + std::to_string(i) + ".dat",
                                 noisyRows(700, 31u * static_cast<std::uint32_t>(i) + 5u));
    jobs.push_back({frequencies[i % 6], od, 1 + 7 * i, os, 1 + 3 * i});
  }
  const std::string good = jobs[0].odPath;
  const std::string shortFile = write("short.dat", noisyRows(250, 99u));
  const std::string badNumber = write("bad.dat", noisyRows(511, 7u) + "12.5 4.0.1\n" + noisyRows(400, 8u));
  std::string flat;
  for (int k = 1; k <= 700; ++k) flat += std::to_string(k) + ".25 " + std::to_string(k) + ".25\n";
  const std::string equalColumns = write("flat.dat", flat);
  std::string extreme;
  for (int k = 1; k <= 700; ++k) extreme += k % 2 ? "3e38 -3e38\n" : "-3e38 3e38\n";
  const std::string huge = write("huge.dat", extreme);
  const std::string missing = (directory_ / "no-such.dat").string();
  jobs.push_back({1000.0f, good, 1, shortFile, 1});        // F6501 in the OS window
  jobs.push_back({100.0f, badNumber, 500, good, 1});       // F6103 at row 512
  jobs.push_back({1000.0f, good, 4, equalColumns, 1});     // M6101
  jobs.push_back({2000.0f, huge, 1, good, 1});             // M6104
  jobs.push_back({500.0f, good, 1, missing, 1});           // F6416 OPEN
  jobs.push_back({1000.0f, missing, 1, good, 1});          // F6416 OPEN, before OS

  std::vector<PairResult> expected;
  {
    const auto work = std::make_unique<PairWork>();
    for (const PairJob& job : jobs) expected.push_back(resultOf(*work, job));
  }
  // The faults are the ones the files hold.
  const std::size_t f = jobs.size() - 6;
  EXPECT_EQ(expected[f].number, ErrorNumber::EndOfFile);
  EXPECT_EQ(expected[f].row, 251);
  EXPECT_EQ(expected[f].unitName, shortFile);
  EXPECT_EQ(expected[f + 1].number, ErrorNumber::InvalidReal);
  EXPECT_EQ(expected[f + 1].row, 512);
  EXPECT_EQ(expected[f + 1].unitName, badNumber);
  EXPECT_EQ(expected[f + 2].kind, Fault::Kind::Math);
  EXPECT_EQ(expected[f + 2].mathError, MathError::Invalid);
  EXPECT_EQ(expected[f + 3].mathError, MathError::Overflow);
  EXPECT_EQ(expected[f + 4].number, ErrorNumber::FileNotFound);
  EXPECT_EQ(expected[f + 4].statement, Statement::Open);
  EXPECT_EQ(expected[f + 4].unitName, missing);
  EXPECT_EQ(expected[f + 5].unitName, missing);
  for (std::size_t i = 0; i < f; ++i) EXPECT_EQ(expected[i].kind, Fault::Kind::None) << i;

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  std::vector<std::vector<PairResult>> results(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto work = std::make_unique<PairWork>();
      start.arrive_and_wait();
      // Every thread runs every job, each in its own order.
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          const std::size_t j = (i * 5 + static_cast<std::size_t>(t) * 3) % jobs.size();
          results[t].push_back(resultOf(*work, jobs[j]));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    std::size_t n = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < jobs.size(); ++i, ++n) {
        const std::size_t j = (i * 5 + static_cast<std::size_t>(t) * 3) % jobs.size();
        EXPECT_EQ(results[t][n], expected[j]) << "thread " << t << ", job " << j;
      }
    }
  }
}

}  // namespace
}  // namespace vexlan
