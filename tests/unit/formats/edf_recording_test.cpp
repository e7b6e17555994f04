// EDF+ and BDF+ recordings written with edflib in the test: detection,
// channels by label, the binary32 samples, stimuli by row, annotation and
// time, the errors, and the export read back by the console program's own
// reader.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "export/export.h"
#include "recording/recording.h"

#ifdef VEXLAN_HAVE_EDFLIB
#include "analysis/analysis.h"
#include "edf_fixtures.h"
#endif

namespace vexlan {
namespace {

#ifdef VEXLAN_HAVE_EDFLIB

namespace fs = std::filesystem;

// Tests compare bit patterns rather than floats because == would let -0 pass for +0.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Owns a uniquely named folder under /tmp and deletes it with all its contents on destruction, so
// files that tests add need no cleanup of their own.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array rather than a
    // pointer to a literal.
    char pattern[] = "/tmp/vexlan-edf-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  // An empty name yields the folder itself with a trailing slash, which is the form handed to the
  // fixture writer and to current_path below.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

constexpr int k256 = testing::kFixtureRate;
using testing::tieSteps;

// The nearest binary32 to 16777216 + d, ties to even, worked out by hand.
float nearestAbove2To24(int d) {
  // From 2^24 up to 2^25 binary32 values lie 2 apart, so an odd v is exactly halfway between two
  // of them, and the one with the even significand is the multiple of 4. For d = 1, v = 16777217
  // goes down to 16777216; for d = 3, v = 16777219 goes up to 16777220. Whole numbers below 2^24
  // are exact, so d <= 0 needs no step, and the final cast never rounds.
  long long v = 16777216LL + d;
  if (d > 0 && v % 2 != 0) v += (v + 1) % 4 == 0 ? 1 : -1;  // to the multiple of 4
  return static_cast<float>(v);
}

// The fixture files are written once and shared by all tests of the suite. A test may add files to
// the folder, but must use a new name and leave the fixtures unchanged, or the other tests would
// depend on the order in which they run.
class EdfRecordingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    testing::writeSyntheticFixtures(*folder_ / "");
  }
  // Deleting the object also removes the folder from disk, through its destructor.
  static void TearDownTestSuite() { delete folder_; }

  static std::string path(const std::string& name) { return *folder_ / name; }
  // Returns the message of an Error so that a test can compare the full text. An action that
  // throws nothing gives "(no error)", which then shows up in the failed comparison; exceptions of
  // other types pass through to the test framework.
  static std::string errorOf(const auto& action) {
    try {
      action();
    } catch (const Error& error) {
      return error.what();
    }
    return "(no error)";
  }

  static ScratchFolder* folder_;
};
ScratchFolder* EdfRecordingTest::folder_ = nullptr;

TEST_F(EdfRecordingTest, DetectsEdfAndBdfByTheirHeader) {
  const std::string pair = path("pair.edf");
  std::ifstream in(pair, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before detection reads it. 200 bytes is less than the 256 of the fixed EDF header.
  std::ofstream(path("cut.edf"), std::ios::binary) << bytes.substr(0, 200);
  // A text data file whose first row starts with "0" and seven blanks.
  std::string rows;
  // Forty rows make more than 400 bytes, so the file is longer than a fixed EDF header and must be
  // told apart by its content, not by its size.
  for (int row = 0; row < 40; ++row) rows += "0        " + std::to_string(row) + "\n";
  std::ofstream(path("rows.edf"), std::ios::binary) << rows;

  EXPECT_EQ(detectRecordingFormat(pair), RecordingFormat::Edf);
  EXPECT_EQ(detectRecordingFormat(path("stress.bdf")), RecordingFormat::Bdf);
  EXPECT_EQ(detectRecordingFormat(path("rows.edf")), RecordingFormat::Other);
  EXPECT_EQ(detectRecordingFormat(path("cut.edf")), RecordingFormat::Other);
  // A file that cannot be opened is reported as Other too, not as an exception.
  EXPECT_EQ(detectRecordingFormat(path("missing.edf")), RecordingFormat::Other);
}

TEST_F(EdfRecordingTest, FindsTheChannelsIgnoringCaseAndBlanks) {
  std::vector<float> right, left;
  {
    // The labels differ from the file's o4 and O3 in case and by a leading blank. The first
    // label's channel fills the first vector passed to readRows, the second label's the other.
    const EdfRecording recording = EdfRecording::open(path("pair.edf"), {"O4", " o3"});
    EXPECT_EQ(recording.rate(), (SampleRate{k256, kTimeUnitsPerSecond}));
    EXPECT_EQ(recording.sampleCount(), 3 * k256);
    ASSERT_EQ(recording.annotations().size(), 5u);
    EXPECT_NO_THROW(recording.requireFrequency(256.0f));
    recording.readRows(1, 3 * k256, right, left);
  }
  // The values edflib computes for o4 and O3 (signals 1 and 2), rounded to
  // binary32: on these scalings its double arithmetic lands on the exact
  // value's binary32 too, so the two readings agree sample for sample.
  // edflib opens a file once at a time: after the recording.
  const auto header = std::make_unique<edf_hdr_struct>();
  ASSERT_EQ(edfopen_file_readonly(path("pair.edf").c_str(), header.get(),
                                  EDFLIB_DO_NOT_READ_ANNOTATIONS), 0);
  std::vector<double> o4(3 * k256), o3(3 * k256);
  // edflib counts signals from 0, and Fp1 is signal 0 in this file, so o4 is 1 and O3 is 2.
  ASSERT_EQ(edfread_physical_samples(header->handle, 1, 3 * k256, o4.data()), 3 * k256);
  ASSERT_EQ(edfread_physical_samples(header->handle, 2, 3 * k256, o3.data()), 3 * k256);
  edfclose_file(header->handle);
  for (std::size_t i = 0; i < o4.size(); ++i) {
    ASSERT_EQ(bitsOf(right[i]), bitsOf(static_cast<float>(o4[i]))) << "row " << i + 1;
    ASSERT_EQ(bitsOf(left[i]), bitsOf(static_cast<float>(o3[i]))) << "row " << i + 1;
  }
}

TEST_F(EdfRecordingTest, RoundsEachPhysicalValueToTheNearestBinary32) {
  const EdfRecording recording = EdfRecording::open(path("stress.bdf"), {});
  std::vector<float> right, left;
  recording.readRows(1, 2 * k256, right, left);
  const std::vector<int> steps = tieSteps(2 * k256);
  int ties = 0;
  for (int i = 0; i < 2 * k256; ++i) {
    ASSERT_EQ(bitsOf(right[i]), bitsOf(nearestAbove2To24(steps[i]))) << "d = " << steps[i];
    // An odd positive step is a halfway case; the count makes sure that the fixture really
    // contains them, since the comparison above would also pass on values that need no rounding.
    if (steps[i] > 0 && steps[i] % 2 != 0) ++ties;
  }
  EXPECT_GT(ties, 100);
  // A run of rows from the middle gives the same values as the whole file.
  std::vector<float> partRight, partLeft;
  // Rows count from 1, so row 300 is index 299 of the whole reading.
  recording.readRows(300, 5, partRight, partLeft);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(bitsOf(partRight[k]), bitsOf(right[299 + k]));
    EXPECT_EQ(bitsOf(partLeft[k]), bitsOf(left[299 + k]));
  }
}

// Values from the header's texts, exactly: a flat recording is +0 and
// digital values beyond the digital range keep the scaling's line.
TEST_F(EdfRecordingTest, PhysicalValuesFollowTheHeaderTextsExactly) {
  std::vector<float> right, left;
  EdfRecording::open(path("flat.edf"), {}).readRows(1, 3 * k256, right, left);
  for (std::size_t i = 0; i < right.size(); ++i) {
    ASSERT_EQ(bitsOf(right[i]), 0u) << "row " << i + 1;
    ASSERT_EQ(bitsOf(left[i]), 0u) << "row " << i + 1;
  }
  EdfRecording::open(path("beyond.edf"), {}).readRows(1, 4, right, left);
  EXPECT_EQ(bitsOf(right[0]), bitsOf(-0.1f));
  EXPECT_EQ(bitsOf(right[1]), bitsOf(100.1f));
  EXPECT_EQ(bitsOf(right[2]), bitsOf(0.1f));
  EXPECT_EQ(bitsOf(right[3]), bitsOf(0.2f));
}

// Onsets as written, from the first record's start, in the order of time.
TEST_F(EdfRecordingTest, AnnotationsKeepTheirOnsetTexts) {
  const EdfRecording recording = EdfRecording::open(path("onsets.edf"), {});
  std::vector<std::string> seen;
  for (const Annotation& annotation : recording.annotations()) {
    seen.push_back(annotation.text + " " + annotation.onset.text());
  }
  // The last onset is beyond the range of a 64-bit integer and has more digits than a double
  // holds, so it survives only if the onset is kept digit by digit.
  EXPECT_EQ(seen, (std::vector<std::string>{"early -0.2", "flash 0.003906251", "last 2.99609375",
                                            "far 99999999999999999998.5"}));
  // At 256 Hz sample 1 lies at 0.00390625 s, one nanosecond before this onset, so the stimulus
  // falls to sample 2, which is row 3.
  EXPECT_EQ(recording.resolveStimulus("flash"), 3);
  // A record start a few nanoseconds off its place is no gap; a second off is.
  EXPECT_EQ(EdfRecording::open(path("jitter.edf"), {}).resolveStimulus("mid"), 641);
  // The gap is refused by open itself, before any row can be asked for.
  EXPECT_EQ(errorOf([&] { EdfRecording::open(path("gap.edf"), {}); }),
            path("gap.edf") + ": data record 2 starts 1.5 s after the first, not 1 s (a gap in a continuous recording)");
}

TEST_F(EdfRecordingTest, StimuliResolveToRows) {
  const EdfRecording pair = EdfRecording::open(path("pair.edf"), {});
  const EdfRecording stress = EdfRecording::open(path("stress.bdf"), {});
  // The table refers to the recordings instead of copying them, so both must outlive it.
  struct Case {
    const EdfRecording& recording;
    const char* stimulus;
    std::int64_t row;
  };
  // The row is the first sample at or after the time, plus one because rows count from 1. For
  // flash#2, 1.004 s * 256 = 257.024, so sample 258 and row 259. The number after # counts only
  // annotations with the same text, so checker does not shift it.
  const Case cases[] = {
      {pair, "129", 129},
      {pair, "flash", 129},     // onset 0.5 s: sample 128
      {pair, "checker", 129},
      {pair, "flash#2", 259},   // 1.004 s lies between samples 257 and 258
      {pair, "flash#3", 513},
      {pair, "noise", 2},       // 0.0001 s: the first sample after the start
      {pair, "+0.5", 129},
      {pair, "+2.99609375", 768},
      {stress, "pattern reversal", 193},  // 0.75 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    EXPECT_EQ(c.recording.resolveStimulus(c.stimulus), c.row);
  }
}

TEST_F(EdfRecordingTest, ErrorsNameTheFileAndTheLabel) {
  const std::string pair = path("pair.edf");
  const std::string twice = path("twice.edf");
  const std::string shortened = path("short.edf");

  struct Case {
    std::string file;
    ChannelLabels labels;
    std::string message;
  };
  // All of these are raised by open. The shortened file still holds two full records (4040 of its
  // 5960 bytes), yet it is refused as a whole because the header promises three.
  const Case cases[] = {
      {pair, {"O1", "O3"},
       pair + ": no channel labelled \"O1\" (the channels are Fp1, o4, O3, O2)"},
      {pair, {"O4", "Oz"},
       pair + ": no channel labelled \"Oz\" (the channels are Fp1, o4, O3, O2)"},
      {pair, {"O2", "O3"},
       pair + ": channels \"O2\" and \"O3\" differ in sample rate (128 Hz and 256 Hz)"},
      {twice, {"O4", "O3"}, twice + ": two channels are labelled \"O4\""},
      {shortened, {"O4", "O3"},
       shortened + ": header byte 236, number of data records: \"3\" needs 6060 bytes of data (3 records of "
                   "2020), the file has 5960"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorOf([&] { EdfRecording::open(c.file, c.labels); }), c.message);
  }

  const EdfRecording recording = EdfRecording::open(pair, {"o4", "O3"});
  EXPECT_EQ(errorOf([&] { recording.requireFrequency(1000.0f); }),
            pair + ": channels \"o4\" and \"O3\" are sampled at 256 Hz, not at the requested "
                   "1000 Hz");
  EXPECT_EQ(errorOf([&] { recording.resolveStimulus("flash#4"); }),
            pair + ": stimulus \"flash#4\": annotation \"flash\" occurs 3 times");
  EXPECT_EQ(errorOf([&] { recording.resolveStimulus("+1.5s"); }),
            pair + ": stimulus \"+1.5s\": a time is + and seconds, such as +1.5");
  std::vector<float> right, left;
  // The last row needed is 700 + 76 - 1 = 775. A request that runs past the end is an error,
  // although rows 700 to 768 exist.
  EXPECT_EQ(errorOf([&] { recording.readRows(700, 76, right, left); }),
            pair + ": rows 700 to 775 needed, the recording has 768 rows");
}

// The export read back by the data-file reader (the library's, which reads
// as the console program's does) gives the very values, and so the very
// coefficient, of the recording.
TEST_F(EdfRecordingTest, TheExportReadsBackAsTheSameBinary32) {
  std::int32_t windowSamples = 0, averagingSamples = 0;
  deriveAnalysisWindows(256.0f, windowSamples, averagingSamples);
  struct Eye {
    std::string file;
    const char* stimulus;
    const char* exported;
  };
  const Eye eyes[] = {{path("pair.edf"), "flash#2", "od.dat"},
                      {path("stress.bdf"), "pattern reversal", "os.dat"}};
  EyeRecording fromEdf[2], fromExport[2];
  const fs::path previous = fs::current_path();
  // The export names are relative, so they land in the scratch folder; the recordings' paths are
  // absolute and unaffected by the change.
  fs::current_path(path(""));
  const auto reader = std::make_unique<DataFileReader>();
  for (int e = 0; e < 2; ++e) {
    const EdfRecording recording = EdfRecording::open(eyes[e].file, {});
    const std::int64_t row = recording.resolveStimulus(eyes[e].stimulus);
    std::vector<float> right, left;
    // The export starts at row 1 and runs to the end of the window, not just over the window, so
    // that the stimulus row has the same number in the data file as in the recording.
    recording.readRows(1, row + windowSamples - 1, right, left);
    writeDataFile(eyes[e].exported, right, left);
    for (int k = 1; k <= windowSamples; ++k) {
      // The columns are filled from index 1 while the vectors start at 0: k = 1 is the stimulus
      // row itself, at index row - 1. For row 259 that is index 258.
      fromEdf[e].firstColumn[k] = right[static_cast<std::size_t>(row + k - 2)];
      fromEdf[e].secondColumn[k] = left[static_cast<std::size_t>(row + k - 2)];
    }
    RowValues lastRowValues;
    // A true result means the reader reported a fault.
    ASSERT_FALSE(readRecordingWindowFromFile(*reader, eyes[e].exported, static_cast<std::int32_t>(row),
                                             windowSamples, lastRowValues, fromExport[e]));
    for (int k = 1; k <= windowSamples; ++k) {
      ASSERT_EQ(bitsOf(fromExport[e].firstColumn[k]), bitsOf(fromEdf[e].firstColumn[k])) << k;
      ASSERT_EQ(bitsOf(fromExport[e].secondColumn[k]), bitsOf(fromEdf[e].secondColumn[k])) << k;
    }
  }
  // Goes back before the suite ends, since the scratch folder is deleted then and must not remain
  // the working directory.
  fs::current_path(previous);
  const auto work = std::make_unique<CoefficientWork>();
  const CoefficientOutcome fromTheExport = computeVexlanCoefficient(
      *work, fromExport[0], fromExport[1], windowSamples, averagingSamples);
  const CoefficientOutcome fromTheRecording =
      computeVexlanCoefficient(*work, fromEdf[0], fromEdf[1], windowSamples, averagingSamples);
  ASSERT_FALSE(fromTheExport.fault);
  EXPECT_EQ(bitsOf(fromTheExport.coefficient), bitsOf(fromTheRecording.coefficient));
}

TEST_F(EdfRecordingTest, TheExportNeverOverwritesAFile) {
  const std::string existing = path("kept.dat");
  std::ofstream(existing) << "1 2\n";
  const std::vector<float> values = {1.5f, 2.5f};
  EXPECT_EQ(errorOf([&] { writeDataFile(existing, values, values); }),
            existing + ": exists already; not overwritten");
  std::ifstream in(existing);
  // The refusal must also leave the old content as it was, which the message alone would not show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1 2\n");

  // Each row holds one value of each vector, separated by a blank and ended by a newline, in the
  // shortest text that reads back to the same binary32: 1e-5f becomes 1e-05.
  writeDataFile(path("new.dat"), values, std::vector<float>{-0.1f, 1e-5f});
  std::ifstream written(path("new.dat"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "1.5 -0.1\n2.5 1e-05\n");
}

#else

// Reports a visible skip in builds without edflib, where the suite would otherwise vanish from the
// results. It can share the fixture's suite name only because the two branches are never compiled
// together.
TEST(EdfRecordingTest, NeedsTheFixtureWriter) {
  GTEST_SKIP() << "the EDF+/BDF+ fixtures are written through edflib, which this build lacks (VEXLAN_EDF)";
}

#endif

}  // namespace
}  // namespace vexlan
