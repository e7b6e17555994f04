// BrainVision recordings written by the test, a header, marker file and
// data file each: stored formats and orientations, resolutions and units
// to exact µV, codepages, "\1", rates, markers and gaps, trigger channels,
// differences of channels, the refusals with their messages, and many
// threads reading one file.  Expected values are decimal texts of the
// exact product, rounded by strtof (correctly rounded, independent of the
// reader's integer arithmetic).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/brainvision.h"
#include "formats/formats.h"

namespace vexlan {
namespace {

namespace fs = std::filesystem;

// Builds small recordings on disk and checks what openBrainVision and the recording it returns
// make of them. A Fixture holds header texts and samples, write turns it into three files, open
// passes the header's path and the channel choice to the reader, and errorOf turns a refusal into
// its message. Samples are mostly compared as binary32 bit patterns through the two bitsOf
// overloads, so +0 and -0 differ and no tolerance hides a wrong rounding. A test changes just the
// Fixture fields it is about; the others keep values that open without error.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
// Takes the decimal as text because a double literal would be rounded to double first and to float
// afterwards, and two roundings can end one bit away from one.
std::uint32_t bitsOf(const char* decimal) { return bitsOf(std::strtof(decimal, nullptr)); }

// One recording as the test writes it: each channel and marker line after
// its "Chn=" / "Mkn=", the samples row by row.
struct Fixture {
  std::string firstLine = "Brain Vision Data Exchange Header File Version 1.0";
  // The whole line with its key, so "" leaves a blank line: the key is gone but the lines below
  // keep the numbers that the expected messages quote.
  std::string codepage = "Codepage=UTF-8";
  // Only the name the header and marker file state. The samples go to r.eeg whatever stands here,
  // so another name points at a file that does not exist.
  std::string dataFile = "r.eeg";
  // With "" the header has no MarkerFile line, though r.vmrk is still written.
  std::string markerFile = "r.vmrk";
  std::string dataFormat = "BINARY";
  std::string orientation = "MULTIPLEXED";
  std::string binary = "INT_16";
  std::string channelCount;  // "" for the number of channels
  std::string interval = "1000";
  std::vector<std::string> channels = {"O4,,0.5,\xC2\xB5V", "O3,,0.5,\xC2\xB5V"};
  std::vector<std::string> markers = {"New Segment,,1,1,0,20240101120000000000"};
  std::string markerCodepage = "Codepage=UTF-8";
  // Stored values before the resolution is applied, one column for each channel in the order of
  // `channels`. At the default 0.5 µV the first row, 2 and -4, reads as 1 and -2 µV.
  std::vector<std::vector<double>> rows = {{2, -4}, {0, 1}, {-3, 7}};
  std::string rawData;  // instead of rows where not empty
};

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// reader opens the file. Binary mode keeps the line ends as given, and a second write to the same
// path replaces the first.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Appends one sample, low byte first, by shifting an integer instead of copying memory, so the
// file is the same on a host of either byte order. INT_16 -3 becomes 0xFFFD and is stored as FD
// FF.
void appendSample(std::string& bytes, const std::string& format, double value) {
  unsigned char word[4];
  std::uint32_t bits = 0;
  int size = 4;
  if (format == "INT_16") {
    // Goes through the signed type first: converting a negative double straight to an unsigned
    // integer is undefined, while signed to unsigned wraps to the two's complement bits.
    bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    size = 2;
  } else if (format == "INT_32") {
    bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  } else {
    // Also taken for a format name the reader refuses, such as UINT_16; the samples then only fill
    // the file.
    bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  }
  for (int i = 0; i < size; ++i) word[i] = static_cast<unsigned char>(bits >> (8 * i));
  bytes.append(reinterpret_cast<const char*>(word), static_cast<std::size_t>(size));
}

// Writes the fixture's three files into `folder` as NAME.vhdr, r.vmrk and
// r.eeg; returns the header's path.
std::string write(const fs::path& folder, const Fixture& f, const std::string& name = "r") {
  std::string header = f.firstLine + "\r\n; written by the test\r\n\r\n[Common Infos]\r\n" + f.codepage + "\r\n";
  header += "DataFile=" + f.dataFile + "\r\n";
  if (!f.markerFile.empty()) header += "MarkerFile=" + f.markerFile + "\r\n";
  header += "DataFormat=" + f.dataFormat + "\r\nDataOrientation=" + f.orientation + "\r\n";
  // A count given as text may disagree with the channel lines or be no number at all, which the
  // refusal cases rely on.
  header += "NumberOfChannels=" + (f.channelCount.empty() ? std::to_string(f.channels.size()) : f.channelCount) + "\r\n";
  header += "SamplingInterval=" + f.interval + "\r\n\r\n[Binary Infos]\r\nBinaryFormat=" + f.binary + "\r\n";
  header += "\r\n[Channel Infos]\r\n; Ch<n>=<Name>,<Reference>,<Resolution>,<Unit>\r\n";
  for (std::size_t n = 0; n < f.channels.size(); ++n)
    header += "Ch" + std::to_string(n + 1) + "=" + f.channels[n] + "\r\n";
  // Lines shaped like entries, placed after the channel section. If the reader took Ch9 for a
  // channel, it would lie beyond the count and every fixture here would be refused.
  header += "\r\n[Comment]\r\nFree text = not an entry of any section read\r\nCh9=neither\r\n";
  writeFile(folder / (name + ".vhdr"), header);

  std::string markers = "Brain Vision Data Exchange Marker File, Version 1.0\n\n[Common Infos]\n" + f.markerCodepage +
                        "\nDataFile=" + f.dataFile + "\n\n[Marker Infos]\n";
  for (std::size_t n = 0; n < f.markers.size(); ++n) markers += "Mk" + std::to_string(n + 1) + "=" + f.markers[n] + "\n";
  writeFile(folder / "r.vmrk", markers);

  // Raw bytes allow a file whose size fits no whole number of samples, which rows cannot produce.
  std::string data = f.rawData;
  if (data.empty()) {
    const std::size_t count = f.channels.size();
    // VECTORIZED stores all rows of one channel before the next: the default rows give 2, 0, -3,
    // -4, 1, 7. Row by row they give 2, -4, 0, 1, -3, 7, and an unknown orientation is written
    // that way too.
    if (f.orientation == "VECTORIZED") {
      for (std::size_t c = 0; c < count; ++c)
        for (const auto& row : f.rows) appendSample(data, f.binary, row[c]);
    } else {
      for (const auto& row : f.rows)
        for (std::size_t c = 0; c < count; ++c) appendSample(data, f.binary, row[c]);
    }
  }
  writeFile(folder / "r.eeg", data);
  return (folder / (name + ".vhdr")).string();
}

// Opens with one label for each side, either of which may be a difference such as "O4-Fz". Empty
// `markers` asks for no trigger channel, and the mask -1 has every bit set, so it leaves codes
// unchanged.
std::unique_ptr<SampledRecording> open(const std::string& path, const std::string& right = "O4",
                                       const std::string& left = "O3", const std::string& markers = "",
                                       std::int64_t mask = -1) {
  RecordingChannels channels;
  // The right side comes first, matching the order in which readRows fills its two vectors.
  channels.labels = {right, left};
  channels.markers = markers;
  channels.markerMask = mask;
  return openBrainVision(path, channels);
}

// Runs the action and returns the message of the Error it throws, or "(no error)" when it returns
// normally. An exception of another type is not caught here and fails the test.
std::string errorOf(const auto& action) {
  try {
    action();
  } catch (const Error& error) {
    // EXPECT rather than ASSERT, so a wrong number is reported and the message still goes back to
    // be compared.
    EXPECT_EQ(error.failure().number, ErrorNumber::RecordingUnreadable);
    return error.what();
  }
  return "(no error)";
}

// Reads the whole recording, from row 1 to sampleCount(), and returns one side as bit patterns
// that can be compared in one expectation.
std::vector<std::uint32_t> rowBits(const SampledRecording& recording, bool right) {
  std::vector<float> r, l;
  recording.readRows(1, recording.sampleCount(), r, l);
  std::vector<std::uint32_t> bits;
  for (const float v : right ? r : l) bits.push_back(bitsOf(v));
  return bits;
}

// Each test in a folder of its own, removed after it.
class BrainVisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's files.
    folder_ = fs::path(::testing::TempDir()) /
              ("vexlan-brainvision-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // Runs after the test body has ended, so recordings held in its local variables are already
  // destroyed.
  void TearDown() override { fs::remove_all(folder_); }
  // This member hides the free function of the same name, so the call has to be qualified;
  // unqualified, it would find only the member.
  std::string write(const Fixture& fixture) { return vexlan::write(folder_, fixture); }
  std::string folder() const { return folder_.string(); }

  fs::path folder_;
};

// Every stored format in both orientations: the right channel's stored
// values at its resolution and unit, exactly, rounded once.
struct SampleCase {
  const char* binary;
  const char* orientation;
  const char* channel;  // the right channel's Chn= line
  // A double holds each INT_32 and each binary32 value exactly, so one type serves all three
  // formats.
  double stored;
  const char* microvolts;  // the exact value, as decimal text
};

TEST_F(BrainVisionTest, EachSampleIsItsStoredValueTimesTheResolutionInMicrovolts) {
  // Products are exact decimals: -32768 times 0.0488281 mV is -1599.9991808 mV, or -1599999.1808
  // µV. For 0.1f the expected text starts from the float's true value,
  // 0.100000001490116119384765625, not from 0.1. The text 1e-45 lies above half of the least
  // subnormal, about 1.4e-45, and so rounds up to it instead of to zero.
  const SampleCase cases[] = {
      {"INT_16", "MULTIPLEXED", "O4,,0.5,\xC2\xB5V", -3, "-1.5"},
      {"INT_16", "VECTORIZED", "O4,,0.1,\xC2\xB5V", -3, "-0.3"},
      {"INT_16", "MULTIPLEXED", "O4,,0.1,uV", 32767, "3276.7"},
      {"INT_16", "MULTIPLEXED", "O4,,0.1,\xCE\xBCV", 7, "0.7"},  // Greek mu
      {"INT_16", "MULTIPLEXED", "O4,,0.5,nV", 3, "0.0015"},
      {"INT_16", "MULTIPLEXED", "O4,,0.0488281,mV", -32768, "-1599999.1808"},
      {"INT_32", "VECTORIZED", "O4,,1e-3,V", 123456789, "123456789000"},
      {"INT_32", "MULTIPLEXED", "O4,,1,", 16777217, "16777217"},  // a tie, to even: 16777216
      {"INT_32", "MULTIPLEXED", "O4,,,", 16777219, "16777219"},   // empty resolution and unit: 1 µV
      {"INT_32", "MULTIPLEXED", "O4", -5, "-5"},                  // both omitted
      {"INT_32", "MULTIPLEXED", "O4,,0.1", 1, "0.1"},
      {"INT_32", "MULTIPLEXED", "O4,,1e-45,\xC2\xB5V", 1, "1e-45"},  // the least subnormal
      {"INT_32", "MULTIPLEXED", "O4,,0.3,\xC2\xB5V", 0, "0"},
      {"IEEE_FLOAT_32", "MULTIPLEXED", "O4,,1,\xC2\xB5V", -0.0, "0"},  // +0, not -0
      {"IEEE_FLOAT_32", "VECTORIZED", "O4,,0.1,\xC2\xB5V", 0.1f, "0.0100000001490116119384765625"},
      {"IEEE_FLOAT_32", "MULTIPLEXED", "O4,,3,mV", 0.1f, "300.000004470348358154296875"},
      {"IEEE_FLOAT_32", "MULTIPLEXED", "O4,,1,V", 1e-40f, "9.999946101114759581525919052273499496042205269619191850412790687494327124262838424328947439789772033691406e-35"},
      {"IEEE_FLOAT_32", "VECTORIZED", "O4,,1,\xC2\xB5V", 3.4028234663852886e38, "3.4028234663852886e38"},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + " " + c.orientation + " " + c.channel);
    Fixture f;
    f.binary = c.binary;
    f.orientation = c.orientation;
    f.channels = {c.channel, "O3,,1,\xC2\xB5V"};
    // The case's value stands in row 2 between different neighbours, and the left channel has
    // values of its own, so a wrong row, channel or orientation shows up in one of the two
    // comparisons below.
    f.rows = {{1, 11}, {c.stored, 12}, {2, 13}};
    const auto recording = open(write(f));
    ASSERT_EQ(recording->sampleCount(), 3);
    std::vector<float> right, left;
    // The arguments are the first row, counted from 1, and the number of rows: this reads row 2
    // alone.
    recording->readRows(2, 1, right, left);
    EXPECT_EQ(bitsOf(right[0]), bitsOf(c.microvolts));
    EXPECT_EQ(bitsOf(left[0]), bitsOf(12.0f));
  }
}

TEST_F(BrainVisionTest, DifferencesOfChannelsAreExactThenRoundedOnce) {
  Fixture f;
  f.binary = "INT_32";
  // Resolutions and units differ within each pair, so the two channels must be brought to a common
  // scale before subtracting.
  f.channels = {"O4,,1,\xC2\xB5V", "Fz,,0.5,\xC2\xB5V", "O3,,0.1,\xC2\xB5V", "Cz,,0.3,mV"};
  f.rows = {{16777219, 1, 7, 3}, {5, 10, 4, 0}};
  const auto recording = open(write(f), "O4-Fz", "O3-Cz");
  // 16777219 - 0.5 = 16777218.5 -> 16777218; rounding 16777219 first (to
  // 16777220, the even tie) and then subtracting would give 16777220.
  EXPECT_EQ(rowBits(*recording, true), (std::vector<std::uint32_t>{bitsOf("16777218"), bitsOf(0.0f)}));
  // Checks the example itself: rounding at each step really gives another float here, so the
  // expectation above can tell the two ways apart.
  EXPECT_NE(bitsOf(static_cast<float>(16777219) - 0.5f), bitsOf("16777218"));
  // 0.7 - 900 and 0.4 - 0 (different units).
  EXPECT_EQ(rowBits(*recording, false), (std::vector<std::uint32_t>{bitsOf("-899.3"), bitsOf("0.4")}));
}

TEST_F(BrainVisionTest, ReadsWindowsAcrossBlocksOfTheDataFile) {
  // 300 channels of 4 bytes: a block of the reader holds under 900 rows.
  Fixture f;
  f.binary = "INT_32";
  f.channels.clear();
  f.rows.clear();
  for (int c = 0; c < 300; ++c) f.channels.push_back("E" + std::to_string(c) + ",,1,\xC2\xB5V");
  for (int row = 0; row < 2000; ++row) {
    f.rows.emplace_back();
    // The value names its row and channel: row index 849 and channel 299 give 849299. The largest,
    // 1999299, is below 2^24, so floats hold them all exactly.
    for (int c = 0; c < 300; ++c) f.rows.back().push_back(row * 1000 + c);
  }
  for (const char* orientation : {"MULTIPLEXED", "VECTORIZED"}) {
    SCOPED_TRACE(orientation);
    f.orientation = orientation;
    // E7 minus E3 is 4 in each row, whatever the row, so a difference taken across two rows would
    // stand out.
    const auto recording = open(write(f), "E299", "E7-E3");
    ASSERT_EQ(recording->sampleCount(), 2000);
    std::vector<float> right, left;
    // Rows 850 to 2000: more than one block can hold, starting inside the file and ending exactly
    // on its last row.
    recording->readRows(850, 1151, right, left);
    // Stops here on a wrong size, before the loop indexes the vectors.
    ASSERT_EQ(right.size(), 1151u);
    for (int k = 0; k < 1151; ++k) {
      ASSERT_EQ(right[k], static_cast<float>((849 + k) * 1000 + 299)) << k;
      ASSERT_EQ(left[k], 4.0f);
    }
    // 12 rows from 1990 end at 2001, one past the end: the request is refused whole, not
    // shortened.
    EXPECT_EQ(errorOf([&] { recording->readRows(1990, 12, right, left); }),
              folder() + "/r.vhdr: rows 1990 to 2001 needed, the recording has 2000 rows");
  }
}

TEST_F(BrainVisionTest, ManyThreadsReadOneFileAtOnce) {
  Fixture f;
  f.rows.clear();
  // 977 and 313 have no common factor, so no two of the 5000 rows hold the same pair and a window
  // read from the wrong place does not match.
  for (int row = 0; row < 5000; ++row) f.rows.push_back({static_cast<double>(row % 977), static_cast<double>(-row % 313)});
  const auto recording = open(write(f), "O4-O3", "O3");
  std::vector<float> wholeRight, wholeLeft;
  // Read before any thread starts, as the reference for the windows.
  recording->readRows(1, 5000, wholeRight, wholeLeft);
  std::vector<std::thread> threads;
  // One counter for each thread, sized beforehand so that the vector never moves; no two threads
  // write the same element, and no lock is needed.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop goes on changing it while the thread runs; the rest is shared
    // by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      std::vector<float> right, left;
      // Each thread starts one row further on and moves by 97 rows with windows of 400, so windows
      // overlap within a thread and between threads.
      for (int first = 1 + t; first + 400 <= 5000; first += 97) {
        recording->readRows(first, 400, right, left);
        for (int k = 0; k < 400; ++k)
          mismatches[t] += right[k] != wholeRight[first - 1 + k] || left[k] != wholeLeft[first - 1 + k];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

struct RateCase {
  const char* interval;  // µs
  // A ratio in lowest terms, counted per 0.1 µs: 3906.25 µs is 78125/2 such units, which gives {2,
  // 78125}, or 10^7 * 2 / 78125 = 256 Hz.
  SampleRate rate;
  float hertz;
  // Position 3 is two intervals after position 1, the zero of time: 2 * 3906.25 µs = 0.0078125 s.
  const char* thirdOnset;  // seconds of a marker at position 3
};

TEST_F(BrainVisionTest, TheSamplingIntervalGivesAnExactRateAndOnsets) {
  const RateCase cases[] = {
      {"1000", {1, 10000}, 1000.0f, "0.002"},
      {"3906.25", {2, 78125}, 256.0f, "0.0078125"},
      {"976.5625", {8, 78125}, 1024.0f, "0.001953125"},
      {"0.5", {1, 5}, 2000000.0f, "0.000001"},
      {"1e4", {1, 100000}, 100.0f, "0.02"},
      {"333.333", {100, 333333}, 3000.003f, "0.000666666"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.interval);
    Fixture f;
    f.interval = c.interval;
    f.markers = {"New Segment,,1,1,0", "Stimulus,S  1,3,1,0"};
    const auto recording = open(write(f));
    EXPECT_EQ(recording->rate(), c.rate);
    EXPECT_EQ(recording->rate().binary32(), c.hertz);
    // The segment marker at position 1 is not kept as an annotation, so just the stimulus remains.
    ASSERT_EQ(recording->annotations().size(), 1u);
    EXPECT_EQ(recording->annotations()[0].onset.text(), c.thirdOnset);
  }
}

TEST_F(BrainVisionTest, MarkersAreAnnotationsInPositionOrderWithTheirTypes) {
  Fixture f;
  f.rows.assign(40, {1, 2});
  // Listed out of order on purpose. Two markers share position 12 and must keep their order in the
  // file, Response before Stimulus. In the Response text "\1" stands for a comma, since a plain
  // one would end the field.
  f.markers = {"New Segment,,1,1,0,20131113161403794232",
               "Stimulus,S  1,30,1,0",
               "Response,R\\1 2,12,0,0",
               "Stimulus,S  1,12,1,0",
               "Comment,,20,1,0",  // no description: not kept
               "Stimulus,S  2,5,1,0",
               "Stimulus,S  1,70,1,0"};  // beyond the data: kept
  const auto recording = open(write(f));
  struct Expected {
    const char* text;
    const char* type;
    std::int64_t row;
    const char* onset;
  };
  // The onset is (row - 1) * 0.001 s at the default interval, so row 30 begins at 0.029.
  const Expected expected[] = {{"S  2", "Stimulus", 5, "0.004"}, {"R, 2", "Response", 12, "0.011"},
                               {"S  1", "Stimulus", 12, "0.011"}, {"S  1", "Stimulus", 30, "0.029"},
                               {"S  1", "Stimulus", 70, "0.069"}};
  ASSERT_EQ(recording->annotations().size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const Annotation& a = recording->annotations()[k];
    EXPECT_EQ(a.text, expected[k].text) << k;
    EXPECT_EQ(a.type, expected[k].type) << k;
    EXPECT_EQ(a.row, expected[k].row) << k;
    EXPECT_EQ(a.onset.text(), expected[k].onset) << k;
  }
  // The full name is type, slash and description, with the spaces compared exactly: the two spaces
  // in "S  1" are part of it.
  EXPECT_TRUE(recording->annotations()[2].named("Stimulus/S  1"));
  EXPECT_FALSE(recording->annotations()[2].named("Stimulus/S 1"));
  // "#2" picks the second occurrence in position order: "S  1" stands at rows 12, 30 and 70, so
  // the answer is 30. The next line finds a marker by its description alone.
  EXPECT_EQ(recording->resolveStimulus("Stimulus/S  1#2"), 30);
  EXPECT_EQ(recording->resolveStimulus("R, 2"), 12);
  // Markers here mean codes of a trigger channel; none was asked for, and annotations do not count
  // as such.
  EXPECT_FALSE(recording->hasMarkers());
}

TEST_F(BrainVisionTest, ASecondSegmentIsAGapAndRefused) {
  Fixture f;
  f.rows.assign(40, {1, 2});
  // The segment at position 1 only begins the recording; the one at 21 is what makes it
  // discontinuous.
  f.markers = {"New Segment,,1,1,0", "Stimulus,S  1,3,1,0", "New Segment,,21,1,0,20240101120000000000"};
  const std::string path = write(f);
  EXPECT_EQ(errorOf([&] { open(path); }), folder() +
                                              "/r.vmrk: discontinuous recording (a \"New Segment\" marker at "
                                              "position 21), not supported");
  f.markers = {"Stimulus,S  1,3,1,0"};  // no segment marker at all: one segment
  EXPECT_EQ(open(write(f))->annotations().size(), 1u);
}

// A recording refused after its data file was opened closes it: a
// thousand refusals leave no file open.
TEST_F(BrainVisionTest, ARefusalLeavesNoFileOpen) {
  Fixture f;
  f.rows.assign(40, {1, 2});
  f.markers = {"New Segment,,1,1,0", "New Segment,,21,1,0"};
  const std::string gap = write(f);
  // Counts the entries of the process's descriptor folder. The descriptor that the listing itself
  // holds open is counted in both calls and cancels out.
  const auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = openFiles();
  for (int k = 0; k < 1000; ++k) EXPECT_NE(errorOf([&] { open(gap); }), "no error");
  EXPECT_EQ(openFiles(), before);
}

TEST_F(BrainVisionTest, Latin1TextsAreReadAsUtf8) {
  Fixture f;
  f.codepage = "Codepage=Latin-1";
  f.markerCodepage = "";  // the marker file without one: the header's
  // In Latin-1 ü is the single byte FC and µ is B5. The label asked for below is UTF-8, so it
  // matches only if the reader converts the header's text.
  f.channels = {"M\xFCller,,2,\xB5V", "O3,,1,\xB5V"};
  // The literal is split before "e" because a hex escape takes in every hex digit that follows,
  // and e is one.
  f.markers = {"Stimulus,Gr\xFC\xDF" "e,2,1,0"};
  const auto recording = open(write(f), "M\xC3\xBCller", "O3");
  EXPECT_EQ(rowBits(*recording, true), (std::vector<std::uint32_t>{bitsOf(4.0f), bitsOf(0.0f), bitsOf(-6.0f)}));
  ASSERT_EQ(recording->annotations().size(), 1u);
  EXPECT_EQ(recording->annotations()[0].text, "Gr\xC3\xBC\xC3\x9F" "e");
  // No Codepage at all: Latin-1, as files written before the key were.
  f.codepage = "";
  EXPECT_EQ(open(write(f), "M\xC3\xBCller", "O3")->annotations()[0].text, "Gr\xC3\xBC\xC3\x9F" "e");
  // UTF-8 declared: the bytes as they stand.
  f.codepage = "Codepage=UTF-8";
  // "\1" in a channel name also stands for a comma, so this channel is asked for as "O3,x".
  f.channels = {"M\xC3\xBCller,,2,\xC2\xB5V", "O3\\1x,,1,\xC2\xB5V"};
  EXPECT_EQ(rowBits(*open(write(f), "M\xC3\xBCller", "O3,x"), false),
            (std::vector<std::uint32_t>{bitsOf(-4.0f), bitsOf(1.0f), bitsOf(7.0f)}));
}

TEST_F(BrainVisionTest, TheVersion2HeaderAndTheCoreDataFormatLineAreRead) {
  // The last of the three begins with the UTF-8 byte order mark, which must not stop the first
  // line from being recognised.
  for (const char* first : {"Brain Vision Data Exchange Header File Version 2.0", "BrainVision Core Data Format 1.0",
                            "\xEF\xBB\xBF" "Brain Vision Data Exchange Header File Version 1.0"}) {
    Fixture f;
    f.firstLine = first;
    EXPECT_EQ(open(write(f))->sampleCount(), 3) << first;
  }
}

struct TriggerCase {
  const char* name;
  const char* binary;
  std::vector<double> codes;
  std::int64_t mask;
  std::vector<Marker> markers;
};

// A marker belongs to each row whose code, after the mask, is not zero and differs from the row
// before: 0, 5, 5, 0, 7, 3 gives rows 2, 5 and 6. A non-zero code in row 1 counts as well. With
// the mask 0xFF, 256 and 512 become 0 and 257 becomes 1, so the comparison must follow the
// masking.
TEST_F(BrainVisionTest, ATriggerChannelsStoredCodesAreMarkers) {
  const TriggerCase cases[] = {
      {"codes held and changed", "INT_16", {0, 5, 5, 0, 7, 3}, -1, {{2, "5"}, {5, "7"}, {6, "3"}}},
      {"non-zero at row 1", "INT_16", {4, 4, 0, 0, 0, 0}, -1, {{1, "4"}}},
      {"negative codes, every bit", "INT_32", {0, -2, -2, 0, 0, 1}, -1, {{2, "-2"}, {6, "1"}}},
      {"masked to the low byte", "INT_32", {256, 257, 258, 512, 0, 1}, 0xFF, {{2, "1"}, {3, "2"}, {6, "1"}}},
      {"whole binary32 codes", "IEEE_FLOAT_32", {0, 2, 2, 16777216, 0, 0}, -1, {{2, "2"}, {4, "16777216"}}},
  };
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.binary = c.binary;
    f.channels = {"O4,,0.5,\xC2\xB5V", "O3,,0.5,\xC2\xB5V", "TRIG,,0.1,\xC2\xB5S"};  // the unit and resolution unused
    f.rows.clear();
    for (const double code : c.codes) f.rows.push_back({1, 2, code});
    // The label is asked for in lower case while the header has "TRIG": case does not matter here.
    const auto recording = open(write(f), "O4", "O3", "trig", c.mask);
    EXPECT_TRUE(recording->hasMarkers());
    ASSERT_EQ(recording->markers().size(), c.markers.size());
    for (std::size_t k = 0; k < c.markers.size(); ++k) {
      EXPECT_EQ(recording->markers()[k].row, c.markers[k].row) << k;
      EXPECT_EQ(recording->markers()[k].code, c.markers[k].code) << k;
    }
  }
}

struct RefusalCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas capture nothing; each gets a fresh
  // Fixture and spoils one thing in it.
  void (*change)(Fixture&);
  const char* message;  // after "FOLDER/"
  // The defaults let a case name channels only when the refusal depends on what is asked for.
  const char* right = "O4";
  const char* markers = "";
};

TEST_F(BrainVisionTest, RefusesWhatItCannotReadAsAsked) {
  const RefusalCase cases[] = {
      {"no BrainVision header", [](Fixture& f) { f.firstLine = "Version 1.0"; },
       "r.vhdr: not a BrainVision header (its first line is not \"Brain Vision Data Exchange Header File Version "
       "1.0\")"},
      {"ASCII data", [](Fixture& f) { f.dataFormat = "ASCII"; },
       "r.vhdr: DataFormat \"ASCII\" is not read (only BINARY data files are)"},
      {"another orientation", [](Fixture& f) { f.orientation = "CHANNELS"; },
       "r.vhdr: DataOrientation \"CHANNELS\" is not read (only MULTIPLEXED and VECTORIZED are)"},
      {"another binary format", [](Fixture& f) { f.binary = "UINT_16"; },
       "r.vhdr: BinaryFormat \"UINT_16\" is not read (only INT_16, INT_32 and IEEE_FLOAT_32 are)"},
      {"another codepage", [](Fixture& f) { f.codepage = "Codepage=Shift-JIS"; },
       "r.vhdr: line 5, Codepage: \"Shift-JIS\" is not a codepage this program reads (UTF-8, Latin-1)"},
      {"no channel count", [](Fixture& f) { f.channelCount = "two"; },
       "r.vhdr: NumberOfChannels \"two\" is not a number of channels"},
      {"a channel missing", [](Fixture& f) { f.channelCount = "3"; }, "r.vhdr: [Channel Infos] has no Ch3"},
      {"a channel beyond the count", [](Fixture& f) { f.channelCount = "1"; },
       "r.vhdr: line 19, Ch2: not a channel from Ch1 to Ch1"},
      {"no interval", [](Fixture& f) { f.interval = "-1000"; },
       "r.vhdr: SamplingInterval \"-1000\" is not a number of microseconds"},
      {"a resolution no number", [](Fixture& f) { f.channels[0] = "O4,,0.5x,\xC2\xB5V"; },
       "r.vhdr: channel \"O4\": resolution \"0.5x\" is not a decimal number of at most 18 digits"},
      {"a resolution of too many digits", [](Fixture& f) { f.channels[0] = "O4,,0.1234567890123456789"; },
       "r.vhdr: channel \"O4\": resolution \"0.1234567890123456789\" is not a decimal number of at most 18 digits"},
      {"no voltage", [](Fixture& f) { f.channels[0] = "O4,,1,\xC2\xB5S"; },
       "r.vhdr: channel \"O4\": unit \"\xC2\xB5S\" is not a voltage (uV, nV, mV or V)"},
      {"a data file in a parent folder", [](Fixture& f) { f.dataFile = "../r.eeg"; },
       "r.vhdr: line 6, DataFile: \"../r.eeg\" is not a file name within the header's folder (absolute paths and "
       "\"..\" are not followed)"},
      {"an absolute data file", [](Fixture& f) { f.dataFile = "/etc/passwd"; },
       "r.vhdr: line 6, DataFile: \"/etc/passwd\" is not a file name within the header's folder (absolute paths "
       "and \"..\" are not followed)"},
      {"a marker file through ..", [](Fixture& f) { f.markerFile = "sub/../../r.vmrk"; },
       "r.vhdr: line 7, MarkerFile: \"sub/../../r.vmrk\" is not a file name within the header's folder (absolute "
       "paths and \"..\" are not followed)"},
      {"no data file", [](Fixture& f) { f.dataFile = "missing.eeg"; }, "missing.eeg: cannot be opened (the data "
                                                                        "file of FOLDER/r.vhdr)"},
      {"a partial last sample", [](Fixture& f) { f.rawData = std::string(10, '\0'); },
       "r.eeg: 10 bytes are no whole number of samples of 2 channels of 2 bytes"},
      {"a marker without position", [](Fixture& f) { f.markers = {"Stimulus,S  1,,1,0"}; },
       "r.vmrk: line 8, Mk1: no marker TYPE,DESCRIPTION,POSITION with a position from 1"},
      {"a marker at position 0", [](Fixture& f) { f.markers = {"Stimulus,S  1,0"}; },
       "r.vmrk: line 8, Mk1: no marker TYPE,DESCRIPTION,POSITION with a position from 1"},
      {"no such channel", [](Fixture&) {}, "r.vhdr: no channel labelled \"Oz\" (the channels are O4, O3)", "Oz"},
      {"a NaN sample",
       [](Fixture& f) {
         f.binary = "IEEE_FLOAT_32";
         // Row index 1 is row 2 in the message, as rows are counted from 1 there. Only the float
         // format can store a NaN.
         f.rows[1][0] = NAN;
       },
       "r.vhdr: channel \"O4\", row 2: the stored value is not a number"},
      {"beyond binary32",
       [](Fixture& f) {
         f.binary = "IEEE_FLOAT_32";
         // The stored 3e38 still fits binary32, but ten times as much, 3e39, exceeds its largest
         // value of about 3.4e38. It is the scaled value that is refused.
         f.channels[0] = "O4,,10,\xC2\xB5V";
         f.rows[2][0] = 3e38;
       },
       "r.vhdr: channel \"O4\", row 3: value beyond the single-precision range"},
      {"a trigger code not whole",
       [](Fixture& f) {
         f.binary = "IEEE_FLOAT_32";
         // 2.5 is a fine sample value; it is refused because O3 is also asked for as the trigger
         // channel, whose codes must be whole.
         f.rows[1][1] = 2.5;
       },
       "r.vhdr: marker channel \"O3\", row 2: the stored value is not a whole number", "O4", "O3"},
      {"a trigger channel as a difference", [](Fixture&) {},
       "r.vhdr: the marker channel \"O4-O3\" is one channel, not a difference", "O4", "O4-O3"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.change(f);
    const std::string path = write(f);
    const std::string here = folder();
    std::string expected = c.message;
    // The expected texts cannot contain the folder, which depends on the process and the test, so
    // the placeholder is filled in here.
    for (std::size_t at = expected.find("FOLDER"); at != std::string::npos; at = expected.find("FOLDER"))
      expected.replace(at, 6, here);
    // Opening and reading run in one action, so a case passes whichever of the two steps refuses
    // it, and the table need not say which.
    EXPECT_EQ(errorOf([&] {
                const auto recording = open(path, c.right, "O3", c.markers);
                std::vector<float> right, left;
                recording->readRows(1, recording->sampleCount(), right, left);
              }),
              here + "/" + expected);
  }
}

TEST_F(BrainVisionTest, OpensThroughTheRecordingOfAnyFormat) {
  Fixture f;
  // Only the header takes the new name. It still states r.eeg and r.vmrk, so it can be renamed
  // without losing its companions.
  const std::string path = vexlan::write(folder_, f, "Upper");
  // write adds a lower-case ".vhdr", so the capitals take a rename: the general opener has to
  // recognise the extension in either case.
  fs::rename(path, folder_ / "UPPER.VHDR");
  RecordingChannels channels;
  const auto recording = openSampledRecording((folder_ / "UPPER.VHDR").string(), channels);
  // ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->sampleCount(), 3);
}

}  // namespace
}  // namespace vexlan
