// Tables read as a stream: which files are tables, the lines before the
// header, quoted fields, marker cells, exact differences of two columns,
// the errors with their rows and columns, and rows read from the index of a
// table long enough to thin it.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "scratch_files.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

class TableTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) const { return files_.write(name, text); }
  static RecordingChannels channels(std::string right, std::string left, std::string markers = "") {
    return {{std::move(right), std::move(left)}, std::move(markers), -1, 100.0f};
  }
  testing::ScratchFiles files_{"vexlan-table"};
  const std::string& folder_ = files_.folder();
};

TEST_F(TableTest, TablesAreToldFromDataFilesByTheirFirstLine) {
  struct Case {
    const char* text;
    bool table;
  };
  const Case cases[] = {
      {"timestamps,TP9,AF7,AF8,TP10\n1,2,3,4,5\n", true},
      {"A,B\n1,2\n", true},  // no label asked for: still a table, the labels named as missing
      {",O4,O3\n0,1,2\n", true},  // an unnamed index column
      {"\"time\",\"O4\"\n\"0.0\",\"1.5\"\n", true},
      {"Sample Index\tEXG 0\n", true},
      {"% OpenBCI Raw EXG Data\n% Sample Rate = 250 Hz\nSample Index, EXG 0, EXG 1\n0, 1, 2\n", true},
      {"# exported\nO4;O3\n", true},
      {"sep=;\ntime;O4;O3\n", true},
      {"1,2,Mark\n1,2,0\n", true},  // labels that are numbers, both asked for (below)
      // Data files: two numbers first, however split, or no separator.
      {"1.5 2.5\n3 4\n", false},
      {"-5,-17.383\n3.896,-16.497\n", false},
      {",7\n/\n3,,\n", false},  // the first value left out
      {", 1.5\n7.308 9.745\n", false},
      {"1.5 2.5, notes\n", false},
      {"1.5\t2.5\tnotes\n", false},
      {"1;2;x\n", false},
      {"\"1.5\",\"2.5\"\n", false},
      {"time O4 O3\n1 2 3\n", false},
      {"\n1,2\n", false},
      {"", false},
      {"% a comment only\n", false},
  };
  for (const Case& c : cases) {
    const std::string path = write("t.csv", c.text);
    const ChannelLabels labels = std::string(c.text).rfind("1,2,Mark", 0) == 0 ? ChannelLabels{"1", "2"} : ChannelLabels{};
    EXPECT_EQ(isTableRecording(path, labels), c.table) << c.text;
  }
  EXPECT_FALSE(isTableRecording(write("numbers.csv", "1,2,Mark\n"), {}));
  EXPECT_FALSE(isTableRecording(folder_, {}));
  EXPECT_FALSE(isTableRecording(folder_ + "/none.csv", {}));
}

// Comment lines, a spreadsheet's separator line, quoted fields, CR LF, and
// marker cells of every kind.
TEST_F(TableTest, ExportedFormsAndMarkerCells) {
  const std::string path = write("export.csv",
                                 "sep=;\r\n% exported\r\n# by hand\r\n"
                                 "\"time\";\"R\";\"L\";\"Mark\"\r\n"
                                 "\"0.0\";\"1.5\";\"-2\";\"\"\r\n"  // empty: no marker
                                 "\"0.1\";\" 2.5 \";\"-3\";\"face\"\r\n"
                                 "0.2;3.5;-4;0\r\n"
                                 "0.3;4.5;-5;0.0\r\n"
                                 "0.4;5.5;-6;2\r\n"
                                 "0.5;6.5;-7;-0e3\r\n"
                                 "0.6;7.5;-8;1e-50\r\n"  // not zero, though it is as a binary32
                                 "0.7;8.5;-9; house \r\n"
                                 "0.8;9.5;-10;\r\n"
                                 "\r\n");
  const auto table = openTable(path, channels("r", "L", "mark"));
  EXPECT_EQ(table->sampleCount(), 9);
  ASSERT_TRUE(table->hasMarkers());
  std::vector<std::pair<std::int64_t, std::string>> markers;
  for (const Marker& marker : table->markers()) markers.emplace_back(marker.row, marker.code);
  EXPECT_EQ(markers, (std::vector<std::pair<std::int64_t, std::string>>{{2, "face"}, {5, "2"}, {7, "1e-50"}, {8, "house"}}));
  std::vector<float> right, left;
  table->readRows(1, 9, right, left);
  EXPECT_EQ(right, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f}));
  EXPECT_EQ(left, (std::vector<float>{-2, -3, -4, -5, -6, -7, -8, -9, -10}));
  table->readRows(8, 2, right, left);
  EXPECT_EQ(right, (std::vector<float>{8.5f, 9.5f}));
  EXPECT_FALSE(openTable(path, channels("R", "L"))->hasMarkers());
}

// Each side a difference, worked out from the two cells' decimal texts and
// rounded once; the bits differ from those of the difference of the two
// cells' binary32 values.  The bits are Python's
// fractions.Fraction(a) - Fraction(b) rounded to binary32 by hand.
TEST_F(TableTest, DifferencesAreExactAndRoundedOnce) {
  struct Case {
    const char* a;
    const char* b;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"16777217", "1", 0x4b800000},       // 2^24 + 1 reads as 2^24: 16777215 apart
      {"27.344", "27.343", 0x3a83126f},     // 0x3a830000 from the two binary32 values
      {"3.14159265", "3.14159264", 0x322bcc77},  // both read as the same binary32
      {"\"0.1\"", "\"0.3\"", 0xbe4ccccd},
      {"1.0000001", "1", 0x33d6bf95},      // exponents apart
      {"20.020", "6.836", 0x4152f1aa},
      {"-2.5", "-2.5", 0x00000000},        // an exact zero is +0
      {"0.1e1", "1", 0x00000000},
  };
  std::string text = "A,B,C\n";
  for (const Case& c : cases) text += std::string(c.a) + "," + c.b + ",0\n";
  const auto table = openTable(write("diff.csv", text), channels("A-B", "B-C"));
  std::vector<float> right, left;
  table->readRows(1, std::size(cases), right, left);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(bitsOf(right[k]), c.bits) << c.a << " - " << c.b;
    const std::string b = c.b[0] == '"' ? std::string(c.b).substr(1, std::strlen(c.b) - 2) : c.b;
    EXPECT_EQ(bitsOf(left[k]), bitsOf(convertRealValue(b).value)) << c.b << " - 0";
  }
  // The point of it: where the binary32 values' difference is other bits.
  EXPECT_NE(bitsOf(convertRealValue("27.344").value - convertRealValue("27.343").value), cases[1].bits);
  EXPECT_NE(bitsOf(convertRealValue("16777217").value - convertRealValue("1").value), cases[0].bits);
}

TEST_F(TableTest, ErrorsNameTheFileTheRowAndTheColumn) {
  struct Case {
    const char* text;
    RecordingChannels channels;
    std::int64_t firstRow, count;  // the rows read (none: the error comes on opening)
    const char* message;           // after the path
  };
  const std::string longRow = "R,L\n" + std::string((1 << 20) + 1, '1') + "\n";
  const Case cases[] = {
      {"A,B\n1,2\n", channels("O1", "B"), 0, 0, ": no column labelled \"O1\" (the columns are A, B)"},
      {"\"A\",\"B\"\n1,2\n", channels("A", "O2"), 0, 0, ": no column labelled \"O2\" (the columns are A, B)"},
      {"R,L\n1,2\n", channels("R", "L", "Trigger"), 0, 0, ": no column labelled \"Trigger\" (the columns are R, L)"},
      {"R,L,M\n1,2,0\n", channels("R", "L", "R-L"), 0, 0, ": the markers are one column, not \"R-L\""},
      {"R,L,M\n1,2,0\n1,2\n", channels("R", "L", "M"), 0, 0, ": row 2, column \"M\": no such field in the row"},
      {"R,L,M\n1,2,0\n1\n", channels("R", "L", "M"), 0, 0, ": row 2, column \"L\": no such field in the row"},
      {"R,L\n1,2\n\n3,4\n", channels("R", "L"), 0, 0, ": row 2 is empty"},
      {"R,L\n", channels("R", "L"), 0, 0, ": no rows after the header"},
      {"% nothing but comments\n", channels("R", "L"), 0, 0, ": no header line"},
      {longRow.c_str(), channels("R", "L"), 0, 0, ": row 1 is longer than 1048576 bytes"},
      // Values are converted when their rows are read.
      {"R,L\n1,2\n1,2.5.1\n", channels("R", "L"), 1, 2, ": row 2, column \"L\": \"2.5.1\" is not a number (invalid REAL)"},
      {"R,L\n\"1.5x\",2\n", channels("R", "L"), 1, 1, ": row 1, column \"R\": \"1.5x\" is not a number (invalid REAL)"},
      {"R,L\n1,\n", channels("R", "L"), 1, 1, ": row 1, column \"L\": \"\" is not a number"},
      {"R,L,F\n1,2,x\n", channels("R-F", "L"), 1, 1, ": row 1, column \"F\": \"x\" is not a number (invalid REAL)"},
      {"R,L,F\n1,2\n", channels("R", "L-F"), 1, 1, ": row 1, column \"F\": no such field in the row"},
      {"R,L,F\n1,2,1e39\n", channels("R", "L-F"), 1, 1, ": row 1, column \"F\": \"1e39\" is not a number (REAL math overflow)"},
      {"R,L\n1,2\n3,4\n", channels("R", "L"), 2, 2, ": rows beyond the table"},
      {"R,L\n1,2\n3,4\n", channels("R", "L"), 0, 1, ": rows beyond the table"},
  };
  for (const Case& c : cases) {
    const std::string path = write("bad.csv", c.text);
    try {
      const auto table = openTable(path, c.channels);
      std::vector<float> right, left;
      if (c.count > 0) table->readRows(c.firstRow, c.count, right, left);
      ADD_FAILURE() << std::string(c.text).substr(0, 40) << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), path + c.message) << std::string(c.text).substr(0, 40);
    }
  }
}

// More rows than the index holds at its first stride: every row read from
// the index as it is after thinning, near its entries and between them.
TEST_F(TableTest, RowsReadFromAThinnedIndex) {
  constexpr std::int64_t kRows = 1500000;
  std::string text = "n,R,L\n";
  text.reserve(static_cast<std::size_t>(kRows) * 24);
  for (std::int64_t k = 1; k <= kRows; ++k) {
    // Lines of unequal length, so that an offset off by one line shows.
    text += std::to_string(k % 7) + "," + std::to_string(k) + "," + std::to_string(-k) + (k % 3 == 0 ? " \r\n" : "\n");
  }
  const auto table = openTable(write("long.csv", text), channels("R", "L"));
  ASSERT_EQ(table->sampleCount(), kRows);
  std::vector<float> right, left;
  for (const std::int64_t first : {std::int64_t{1}, std::int64_t{16}, std::int64_t{17}, std::int64_t{1048575},
                                   std::int64_t{1048577}, std::int64_t{1234567}, kRows - 40}) {
    table->readRows(first, 40, right, left);
    for (std::int64_t k = 0; k < 40; ++k) {
      ASSERT_EQ(right[static_cast<std::size_t>(k)], static_cast<float>(first + k)) << first;
      ASSERT_EQ(left[static_cast<std::size_t>(k)], -static_cast<float>(first + k)) << first;
    }
  }
}

}  // namespace
}  // namespace vexlan
