// The channels an EDF/BDF recording is read by: sides that are the exact
// difference of two channels, labels holding '-', and the markers of a
// trigger channel (BioSemi's Status with its amplifier bits, others whole).
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "sweeps/sweeps.h"

namespace vexlan {

void PrintTo(const Marker& marker, std::ostream* out) { *out << marker.row << ":" << marker.code; }

namespace {

namespace fs = std::filesystem;

// One signal: its label, scaling texts and every sample's digital value,
// `perRecord` of them in each data record.
struct Signal {
  std::string label;
  std::vector<std::int32_t> digital;
  std::int64_t perRecord = 0;  // 0: all in one record
  std::string pmin = "-3276.8", pmax = "3276.7", dmin = "-32768", dmax = "32767";
};

std::string field(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// An EDF (or BDF) file of `records` data records, written byte by byte.
std::string recordingBytes(bool bdf, const std::vector<Signal>& signals, std::int64_t records) {
  const int sampleBytes = bdf ? 3 : 2;
  std::string bytes = bdf ? std::string("\xff" "BIOSEMI") : field("0", 8);
  bytes += field("X X X X", 80) + field("Startdate 01-JAN-2020 X X X", 80) + "01.01.2000.00.00";
  bool plus = false;
  for (const Signal& s : signals) plus = plus || s.label == "EDF Annotations";
  bytes += field(std::to_string(256 * (signals.size() + 1)), 8) + field(plus ? "EDF+C" : "", 44);
  bytes += field(std::to_string(records), 8) + field("1", 8) + field(std::to_string(signals.size()), 4);
  const auto perRecord = [&](const Signal& s) {
    return s.perRecord > 0 ? s.perRecord : static_cast<std::int64_t>(s.digital.size()) / records;
  };
  for (const Signal& s : signals) bytes += field(s.label, 16);
  for (std::size_t n = 0; n < signals.size(); ++n) bytes += field("", 80);
  for (std::size_t n = 0; n < signals.size(); ++n) bytes += field("uV", 8);
  for (const Signal& s : signals) bytes += field(s.pmin, 8);
  for (const Signal& s : signals) bytes += field(s.pmax, 8);
  for (const Signal& s : signals) bytes += field(s.dmin, 8);
  for (const Signal& s : signals) bytes += field(s.dmax, 8);
  for (std::size_t n = 0; n < signals.size(); ++n) bytes += field("", 80);
  for (const Signal& s : signals) bytes += field(std::to_string(perRecord(s)), 8);
  for (std::size_t n = 0; n < signals.size(); ++n) bytes += field("", 32);
  for (std::int64_t r = 0; r < records; ++r) {
    for (const Signal& s : signals) {
      for (std::int64_t k = r * perRecord(s); k < (r + 1) * perRecord(s); ++k) {
        const std::int32_t value = s.digital[static_cast<std::size_t>(k)];
        for (int b = 0; b < sampleBytes; ++b) bytes += static_cast<char>((value >> (8 * b)) & 0xff);
      }
    }
  }
  return bytes;
}

class EdfChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlan-edf-channels-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::vector<Signal>& signals, bool bdf = false, std::int64_t records = 1,
                    const std::string& name = "c.edf") const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << recordingBytes(bdf, signals, records);
    return path;
  }
  static std::string errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& error) {
      return error.what();
    }
    return "no error";
  }
  static std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (const float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
    return bits;
  }
  fs::path folder_;
};

RecordingChannels sides(const std::string& right, const std::string& left, const std::string& markers = "",
                        std::int64_t mask = -1) {
  return RecordingChannels{{right, left}, markers, mask, 0.0f};
}

// Under the usual -3276.8..3276.7 scaling a digital d is 0.1 * d exactly.
// The difference is rounded once: 3276.7 - 0.1 is 3276.6 to the nearest
// binary32 (0x454CC99A), where subtracting the rounded 3276.7 and 0.1
// gives 0x454CC999; 3000.1 - 2999.9 is 0.2 (0x3E4CCCCD), not 0.2001953125.
TEST_F(EdfChannelsTest, ADerivedSideIsTheExactDifferenceRoundedOnce) {
  const std::string path = write({{"O4", {32767, 30001, 12345, 5}},
                                  {"Fz", {1, 29999, 3, 5}},
                                  {"O3", {0, 1, 2, 3}}});
  const EdfRecording recording(path, sides("O4-Fz", "O3-Fz"));
  std::vector<float> right, left;
  recording.readRows(1, 4, right, left);
  EXPECT_EQ(bitsOf(right), (std::vector<std::uint32_t>{0x454CC99A, 0x3E4CCCCD, 0x449A4666, 0x00000000}));
  EXPECT_NE(std::bit_cast<std::uint32_t>(3276.7f - 0.1f), 0x454CC99Au);
  EXPECT_EQ(left[0], -0.1f);
  EXPECT_EQ(left[3], -0.2f);  // 0.3 - 0.5
  // A side that is one channel keeps its own value.
  const EdfRecording plain(path, sides("O4", "Fz"));
  plain.readRows(1, 1, right, left);
  EXPECT_EQ(right[0], 3276.7f);
}

TEST_F(EdfChannelsTest, LabelsHoldingADashAreMatchedWholeFirst) {
  const std::string path = write({{"EEG F1-Ref", {10, 20}}, {"EEG F1", {1, 2}}, {"Ref", {3, 4}}, {"Fz", {5, 6}}});
  std::vector<float> right, left;
  EdfRecording(path, sides("eeg f1-ref", "EEG F1-Ref-Fz")).readRows(1, 2, right, left);
  EXPECT_EQ(right, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(left, (std::vector<float>{0.5f, 1.4f}));  // EEG F1-Ref minus Fz
}

TEST_F(EdfChannelsTest, SidesThatCannotBeFoundAreNamed) {
  const std::string path = write({{"O4", {1, 2}}, {"O3", {1, 2}}, {"A-B", {1, 2}}, {"A", {1, 2}}, {"B-C", {1, 2}},
                                  {"B", {1, 2}}, {"C", {1, 2}}});
  const std::string slow = write({{"O4", {1, 2}}, {"Fz", {1, 2, 3, 4}}, {"O3", {1, 2}}}, false, 1, "slow.edf");
  struct Case {
    std::string file, right, left, message;
  } cases[] = {
      {path, "O4-Pz", "O3", path + ": no channel labelled \"O4-Pz\" (the channels are O4, O3, A-B, A, B-C, B, C)"},
      {path, "A-B-C", "O3", path + ": \"A-B-C\" reads as more than one difference of channels (the channels are O4, "
                                   "O3, A-B, A, B-C, B, C)"},
      {path, "O4-O4", "O3", path + ": \"O4-O4\" is a channel minus itself"},
      {slow, "O4-Fz", "O3", slow + ": channels \"O4\" and \"Fz\" differ in sample rate (2 Hz and 4 Hz)"},
      {path, "O4", "O3", "no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    EXPECT_EQ(errorOf([&] { EdfRecording(c.file, sides(c.right, c.left)); }), c.message);
  }
}

std::vector<Marker> markersOf(const EdfRecording& recording) { return recording.markers(); }


TEST_F(EdfChannelsTest, TriggerChannelMarkersFollowTheChangesOfTheCode) {
  // Held codes are one marker; a straight change is a new one; a code at
  // the first sample is a marker at row 1.
  const std::vector<std::int32_t> codes = {5, 5, 0, 7, 7, 3, 0, 0, 3, 3, 0, 0};
  const std::string path = write({{"O4", std::vector<std::int32_t>(12, 0)},
                                  {"O3", std::vector<std::int32_t>(12, 0)},
                                  {"Trigger", codes, 0, "0", "32767", "0", "32767"}},
                                 false, 3);
  const EdfRecording recording(path, sides("O4", "O3", "trigger"));
  EXPECT_TRUE(recording.hasMarkers());
  EXPECT_EQ(markersOf(recording), (std::vector<Marker>{{1, "5"}, {4, "7"}, {6, "3"}, {9, "3"}}));
  // The code is the physical value: digital -32768 + 257 k is k under 0..255.
  std::vector<std::int32_t> scaled;
  for (const std::int32_t code : codes) scaled.push_back(-32768 + 257 * code);
  const std::string wide = write({{"O4", std::vector<std::int32_t>(12, 0)},
                                  {"O3", std::vector<std::int32_t>(12, 0)},
                                  {"Trigger", scaled, 0, "0", "255", "-32768", "32767"}},
                                 false, 3, "scaled.edf");
  EXPECT_EQ(markersOf(EdfRecording(wide, sides("O4", "O3", "trigger"))), markersOf(recording));
  EXPECT_EQ(errorOf([&] { EdfRecording(path, sides("O4", "O3", "Status")); }),
            path + ": no channel labelled \"Status\" (the channels are O4, O3, Trigger)");
}

TEST_F(EdfChannelsTest, BioSemiStatusKeepsItsLow16BitsUnlessMasked) {
  // The amplifier sets bits 16 to 23 (CMS in range, battery, ...) and
  // changes them without a stimulus.
  const std::int32_t amp = 0x7F0000;
  const std::vector<std::int32_t> status = {amp, amp | 2, amp | 2, 0x3F0000 | 2, amp, amp | 0x0102, -8388608 | 1, amp};
  const std::string path = write({{"A1", std::vector<std::int32_t>(8, 0), 0, "-262144", "262143", "-8388608", "8388607"},
                                  {"A2", std::vector<std::int32_t>(8, 0), 0, "-262144", "262143", "-8388608", "8388607"},
                                  {"Status", status, 0, "-8388608", "8388607", "-8388608", "8388607"}},
                                 true, 1, "s.bdf");
  EXPECT_EQ(markersOf(EdfRecording(path, sides("A1", "A2", "Status"))),
            (std::vector<Marker>{{2, "2"}, {6, "258"}, {7, "1"}}));
  EXPECT_EQ(markersOf(EdfRecording(path, sides("A1", "A2", "Status", 0xFF))),
            (std::vector<Marker>{{2, "2"}, {6, "2"}, {7, "1"}}));
  EXPECT_EQ(markersOf(EdfRecording(path, sides("A1", "A2", "Status", 0xFFFFFF))).size(), 7u);
}

TEST_F(EdfChannelsTest, AMarkerChannelAtAnotherRateMarksTheFirstRowAtOrAfterIt) {
  // The sides at 4 Hz, the trigger at 8 Hz: trigger sample 3 (t = 3/8 s)
  // is side row 3 (t = 2/4 s is the first at or after it).
  const std::string path = write({{"O4", {0, 0, 0, 0}}, {"O3", {0, 0, 0, 0}}, {"Trigger", {0, 0, 0, 9, 9, 0, 4, 0}, 0, "0", "32767", "0", "32767"}});
  EXPECT_EQ(markersOf(EdfRecording(path, sides("O4", "O3", "Trigger"))), (std::vector<Marker>{{3, "9"}, {4, "4"}}));
}

// A stimulus CODE#K chooses among the marker channel's markers, a bare
// number stays a row.
TEST_F(EdfChannelsTest, StimuliNameMarkersByCode) {
  std::vector<std::int32_t> right(600), trigger(600, 0);
  for (std::size_t k = 0; k < right.size(); ++k) right[k] = static_cast<std::int32_t>(k);
  for (const std::size_t at : {100, 250, 400}) trigger[at] = 2;
  trigger[300] = 3;
  const std::string path = write({{"O4", right}, {"O3", right}, {"STI 014", trigger, 0, "0", "255", "0", "255"}},
                                 false, 6);
  ReadingOptions options;
  options.channels = {"O4", "O3"};
  options.markers = "STI 014";
  options.frequency = 100.0f;
  options.windowSamples = 2;
  const auto window = [&](const std::string& stimulus) { return readWindow(path, stimulus, options); };
  EXPECT_EQ(window("2#2").row, 251);
  EXPECT_EQ(window("2").row, 2);
  EXPECT_EQ(window("3#1").right, (std::vector<float>{30.0f, 30.1f}));
  const RecordingWindow all = window("2#all");
  EXPECT_EQ(all.sweeps, 3);
  EXPECT_EQ(all.right[0], averageOfSum(10.0 + 25.0 + 40.0, 3));
  EXPECT_EQ(errorOf([&] { window("4#1"); }), path + ": stimulus \"4#1\": no row is marked 4");
  EXPECT_EQ(errorOf([&] { window("2#1-4"); }), path + ": stimulus \"2#1-4\": marker \"2\" occurs 3 times");
}

// A sweep whose onset lies past the end is reported at its own row.
TEST_F(EdfChannelsTest, ASweepPastTheEndIsReportedAtItsOwnRow) {
  std::vector<std::int32_t> samples(4, 0);
  Signal annotations{"EDF Annotations", {}, 0, "-1", "1", "-32768", "32767"};
  // One record of 4 samples at 4 Hz; annotations at 0.5 s and 3 s.
  std::string tal = std::string("+0\x14\x14\0", 5) + std::string("+0.5\x14go\x14\0", 9) + std::string("+3\x14go\x14\0", 7);
  tal.resize(40, '\0');
  for (std::size_t k = 0; k < tal.size(); k += 2)
    annotations.digital.push_back(static_cast<std::int32_t>(static_cast<unsigned char>(tal[k]) |
                                                            (static_cast<unsigned char>(tal[k + 1]) << 8)));
  const std::string path = write({{"O4", samples}, {"O3", samples}, annotations});
  ReadingOptions options;
  options.frequency = 4.0f;
  options.windowSamples = 2;
  const RecordingWindow window = readWindow(path, "go#all", options);
  ASSERT_TRUE(window.failed());
  EXPECT_EQ(window.failure.row, 13);  // 3 s at 4 Hz: the 13th sample
}

}  // namespace
}  // namespace vexlan
