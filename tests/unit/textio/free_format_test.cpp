// The free-format scanner over a data file's rows: separators, null values,
// repeat factors, the slash, line ends and the stops, and the data-row
// shortcut reading every row as the general scanner reads it.
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_source.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

using testing::MemorySource;

constexpr float kOld = 7.0f;  // what a target holds before the read

// One row statement after another over a data file: the pairs read, or the
// stop that ends the reading.
struct RowCase {
  const char* name;
  std::string file;
  std::vector<std::pair<float, float>> rows;
  ErrorNumber stop = kNoError;  // met by the read after the rows above
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowPairTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowPairTest, ReadsTheRowsOfTheTable) {
  const RowCase& c = GetParam();
  MemorySource data(c.file);
  float first = kOld, second = kOld;
  for (const auto& [expectedFirst, expectedSecond] : c.rows) {
    readRowPair(data.source, first, second);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(first), std::bit_cast<std::uint32_t>(expectedFirst));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(second), std::bit_cast<std::uint32_t>(expectedSecond));
  }
  if (c.stop != kNoError) {
    EXPECT_EQ(MemorySource::stopOf([&] { readRowPair(data.source, first, second); }), c.stop);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataFile, RowPairTest,
    ::testing::Values(
        RowCase{"BlanksTabsAndCommas", "1 2\n3\t4\n 5 ,6\n7,8\n\t 9  10 \n", {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}},
        RowCase{"CrLfLineEnds", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}, ErrorNumber::EndOfFile},
        RowCase{"LastLineWithoutLineEnd", "1 2\n3 4", {{1, 2}, {3, 4}}, ErrorNumber::EndOfFile},
        RowCase{"ThirdColumnIgnored", "1 2 3\n4 5,6 x y\n", {{1, 2}, {4, 5}}},
        RowCase{"LoneNumberTakesTheNextLine", "1.5\n2.5 3.5\n4 5\n", {{1.5f, 2.5f}, {4, 5}}},
        RowCase{"LoneNumberWithTrailingBlanks", "1.5   \n2.5 3.5\n4 5\n", {{1.5f, 2.5f}, {4, 5}}},
        RowCase{"LoneNumberWithTrailingComma", "1.5,\n2.5 3.5\n4 5\n", {{1.5f, 2.5f}, {4, 5}}},
        RowCase{"EmptyLinesPassedOver", "1 2\n\n  \t\n3 4\n", {{1, 2}, {3, 4}}},
        RowCase{"DecimalCommas", "1,5 2,3\n", {{1, 5}}},
        RowCase{"EmptySecondValue", "1 2\n1.5,,\n", {{1, 2}, {1.5f, 2}}},
        RowCase{"CommaBeforeTheFirst", "1 2\n,9\n", {{1, 2}, {1, 9}}},
        RowCase{"SlashKeepsBoth", "1 2\n/\n3 4\n", {{1, 2}, {1, 2}, {3, 4}}},
        RowCase{"SlashAfterOne", "1 2\n5/ 6\n", {{1, 2}, {5, 2}}},
        RowCase{"RepeatFactor", "2*0.5\n3*1 9\n", {{0.5f, 0.5f}, {1, 1}}},
        RowCase{"RepeatOfNothing", "1 2\n2*\n", {{1, 2}, {1, 2}}},
        RowCase{"RepeatOfOne", "1* 5 6\n1*5 6\n", {{5, 6}, {5, 6}}},
        RowCase{"RepeatThenBlankIsNull", "1 2\n2* 5\n", {{1, 2}, {1, 2}}},
        RowCase{"BlankCommaBlank", "1 , 2\n", {{1, 2}}},
        RowCase{"BlankCommaComma", "1 2\n8 ,,9\n", {{1, 2}, {8, 2}}},
        RowCase{"CrOnlyLineEnds", "1 2\r3 4\r5 6\r", {{1, 2}}, ErrorNumber::EndOfFile},
        RowCase{"LoneSignAndPointReadAsZero", ". +\n", {{0, 0}}},
        RowCase{"NegativeZeroStoredPositive", "-0 -0.0\n", {{0, 0}}},
        RowCase{"HeadingLine", "right left\n1 2\n", {}, ErrorNumber::InvalidReal},
        RowCase{"TextAfterOneNumber", "1 two\n", {}, ErrorNumber::InvalidReal},
        RowCase{"QuotedText", "'a b' 2\n", {}, ErrorNumber::NotANumber},
        RowCase{"QuotedTextOverLines", "'a\nb' 2\n", {}, ErrorNumber::NotANumber},
        RowCase{"ParenthesisedPair", "( 1 ,\n 2 ) 3\n", {}, ErrorNumber::NotANumber},
        RowCase{"ApostropheInsideIsACharacter", "1'2 3\n", {}, ErrorNumber::InvalidReal},
        RowCase{"Overflow", "1e39 2\n", {}, ErrorNumber::RealOverflow},
        RowCase{"MultipleRepeat", "2*3*4\n", {}, ErrorNumber::MultipleRepeat},
        RowCase{"RepeatOfOneIsNotPending", "1*1*5 6\n", {{5, 6}}},
        RowCase{"ZeroRepeat", "0*4 5\n", {}, ErrorNumber::RepeatNotPositive},
        RowCase{"EmptyRepeat", "*4 5\n", {}, ErrorNumber::RepeatNotPositive},
        RowCase{"RealRepeat", "1.5*4 5\n", {}, ErrorNumber::InvalidInteger},
        RowCase{"HugeRepeat", "99999999999*4\n", {}, ErrorNumber::IntegerOverflow},
        RowCase{"ValueLongerThanTheBuffer", std::string(257, '1') + " 2\n", {}, ErrorNumber::InvalidReal},
        RowCase{"ValueOfExactlyTheBuffer", std::string(256, '0') + " 2\n", {}, ErrorNumber::InvalidReal},
        RowCase{"EmptyFile", "", {}, ErrorNumber::EndOfFile},
        RowCase{"OnlyEmptyLines", "\n\n\r\n", {}, ErrorNumber::EndOfFile},
        RowCase{"EndsAfterOneValue", "1\n", {}, ErrorNumber::EndOfFile}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(RowPair, NextStatementStartsOnTheLineAfterTheLastValue) {
  // The rest of a line is skipped, unless the line end itself ended the
  // statement's last value.
  MemorySource data("1\n2\n3 4 5\n6 7\n");
  float first = 0, second = 0;
  readRowPair(data.source, first, second);
  EXPECT_EQ(first, 1.0f);
  EXPECT_EQ(second, 2.0f);
  readRowPair(data.source, first, second);
  EXPECT_EQ(first, 3.0f);
  EXPECT_EQ(second, 4.0f);
  readRowPair(data.source, first, second);
  EXPECT_EQ(first, 6.0f);
  EXPECT_EQ(second, 7.0f);
}

// What a file of rows reads as: the pairs up to the stop that ends it, read
// as a data file (in reads of `chunk` bytes; 0: whole blocks) or by the
// general scanner alone.
std::string readAllRows(MemorySource::Reading reading, const std::string& file, std::size_t chunk = 0) {
  MemorySource data(file, reading, chunk);
  std::string result;
  float first = kOld, second = kOld;
  const ErrorNumber stop = MemorySource::stopOf([&] {
    for (;;) {
      readRowPair(data.source, first, second);
      result += std::to_string(std::bit_cast<std::uint32_t>(first)) + "," +
                std::to_string(std::bit_cast<std::uint32_t>(second)) + ";";
    }
  });
  return result + "stop " + std::to_string(static_cast<int>(stop));
}

TEST(RowPair, RandomDecimalRowsReadAsTheGeneralScannerReadsThem) {
  std::mt19937 random(20261222);
  std::string file;
  for (int row = 0; row < 5000; ++row) {
    for (int column = 0; column < 2; ++column) {
      const int digits = 1 + static_cast<int>(random() % 17);
      std::string value = random() % 2 ? "-" : "";
      const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
      for (int i = 0; i < digits; ++i) {
        if (i == point) value += '.';
        value += static_cast<char>('0' + random() % 10);
      }
      file += value + (column == 0 ? (random() % 3 ? " " : "\t") : "\n");
    }
  }
  EXPECT_EQ(readAllRows(MemorySource::kDataFile, file), readAllRows(MemorySource::kGeneralScanner, file));
}

TEST(RowPair, PlainRowsReadAsTheGeneralScannerReadsThem) {
  // The general scanner alone never takes the shortcut for plain rows that
  // the data file takes; both must agree on every row, wherever the
  // 1024-byte blocks cut it.
  const char* const rows[] = {
      "1 2", "  -1.5e3\t+2.25 ", "1,2", "1 ,2", "1 , 2", "1, 2", "1 ,,2", "1,,2", "1 2 3",
      "1 2,3", "1 2/", "1/2", "1 2\r", "1 2\rjunk", "1\t\t2", ".5 -.5", "1e39 2", "2 1e39",
      "x 1", "1 x", "1 2x", "1 '2'", "'1' 2", "1 (2)", "1 2'", "1* 2", "2*3", "1 2*3",
      "1", "", "  ", ",", "/", "1 ,", "1e 2", "1 2e", "1.2.3 4", ".. 1", "1 ..",
      "1 2\x1a 3", ("\x1a" "1 2"),  // code 26 inside a line is ordinary on both sources
      "-0.000 +0", "123456789012345 -.123456789012345", "1234567890123456 1",
      "0000000000000000001.5 2", "+.5 -5.", "9.99999999999999 1e-45", "16777217 0.1",
      "3.4028235e38 1", "1.0000000596046448 1", "1234567.1234567 12345678.1",
      "12345678 1.12345678", ".1234567 1234567.", "0.0000001 -00000000.5", "9999999.9999999 1",
  };
  for (const char* row : rows) {
    for (int padding : {0, 1017, 1020, 1022}) {
      const std::string file = std::string(static_cast<std::size_t>(padding / 2), '\n') +
                               std::string(static_cast<std::size_t>(padding - padding / 2), ' ') +
                               row + "\n4 5\n" + row + "\n";
      const std::string fromFile = readAllRows(MemorySource::kDataFile, file);
      const std::string fromGeneral = readAllRows(MemorySource::kGeneralScanner, file);
      EXPECT_EQ(fromFile, fromGeneral) << "row \"" << row << "\" after " << padding << " bytes";
    }
  }
}

TEST(RowPair, RowsCutByTheBlockEndAreCarriedOverAlike) {
  // Plain rows before the row under test bring the shortcut itself to the
  // block end, which then cuts the row at each of its characters in turn;
  // short reads, as from a pipe, cut every row somewhere.
  const char* const rows[] = {
      "-12.345 7.8912", "3.1416e+01\t-0.52317", "1.5-3 , 2.5D2", "-1.2345678901234567e-05 +0.1",
      "123456789012345678 -0.99999999999999999999", "1 2 notes after the values", "1e39 2",
      "1,,2", "2*0.5 1", "1 2",
      // The layouts exports write: aligned columns, runs of blanks and tabs,
      // csv with and without blanks, CR LF, integers and leading zeros.
      "         -12.345          7.8912", "  \t1.5 \t\t  2.5\t ", "1.5,2.5", "1.5 , -2.5",
      "1.5 2.5\r", "007 -0012.50 3", "1.5D+02\t-2.5e-3",
  };
  for (const char* row : rows) {
    const std::string text = row;
    for (std::size_t cut = 0; cut <= text.size() + 1; ++cut) {
      // Filler rows "1 2" widened by blanks so that the row starts `cut`
      // bytes before the end of the first block.
      std::string file;
      while (file.size() + 16 < kDataFileBlockSize - cut) file += "1 2\n";
      file += "1" + std::string(kDataFileBlockSize - cut - file.size() - 3, ' ') + "2\n";
      file += text + "\n" + text + "\n";
      for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
        EXPECT_EQ(readAllRows(MemorySource::kDataFile, file, chunk),
                  readAllRows(MemorySource::kGeneralScanner, file))
            << "row \"" << row << "\" cut after " << cut << " bytes, reads of " << chunk;
      }
    }
  }
}

// The rows of a file as the general scanner reads them, one "bits,bits"
// each, and its stop.
std::vector<std::string> generalRows(const std::string& file, std::string& stop) {
  std::string all = readAllRows(MemorySource::kGeneralScanner, file);
  std::vector<std::string> rows;
  for (std::size_t at; (at = all.find(';')) != std::string::npos; all.erase(0, at + 1)) {
    rows.push_back(all.substr(0, at));
  }
  stop = all;
  return rows;
}

TEST(RowPair, ARunOfDroppedRowsKeepsTheLastAndEndsBeforeARowItCannotTake) {
  // Filler rows bring the run to the block end, which cuts the row under
  // test at each place; the run keeps the last row it read and leaves the
  // rest to readRowPair, which reads on as the general scanner would.
  const char* const rows[] = {
      "-12.345 7.8912", "0.0290347 -1.73780e+02", "1.5-3 , 2.5D2", "1e39 2", "1,,2",
      "2*0.5 1", "1.5", "1 2", "         -12.345          7.8912", "  \t1.5 \t\t  2.5\t ",
      "1.5, 2.5", "1.5 2.5\r", "007 -0012.50 3",
  };
  const auto pair = [](float first, float second) {
    return std::to_string(std::bit_cast<std::uint32_t>(first)) + "," +
           std::to_string(std::bit_cast<std::uint32_t>(second));
  };
  for (const char* row : rows) {
    const std::string text = row;
    for (std::size_t cut = 0; cut <= text.size() + 1; cut += 3) {
      std::string file;
      std::int64_t fillerRows = 0;
      for (; file.size() + 16 < kDataFileBlockSize - cut; ++fillerRows) file += "1 2\n";
      file += "1" + std::string(kDataFileBlockSize - cut - file.size() - 3, ' ') + "2\n";
      ++fillerRows;
      file += text + "\n" + text + "\n";
      std::string generalStop;
      const std::vector<std::string> general = generalRows(file, generalStop);
      for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
        MemorySource data(file, MemorySource::kDataFile, chunk);
        std::int64_t done = -1;
        std::string got;
        float first = kOld, second = kOld;
        const ErrorNumber stop = MemorySource::stopOf([&] {
          done = readDroppedRows(data.source, std::int64_t{1} << 40, first, second);
          got = pair(first, second);
          for (;;) {
            readRowPair(data.source, first, second);
            got += ";" + pair(first, second);
          }
        });
        const std::string where = "row \"" + text + "\" cut after " + std::to_string(cut) +
                                  " bytes, reads of " + std::to_string(chunk);
        ASSERT_GE(done, fillerRows) << where;
        ASSERT_LE(done, static_cast<std::int64_t>(general.size())) << where;
        std::string expected = general[static_cast<std::size_t>(done) - 1];
        for (std::size_t k = static_cast<std::size_t>(done); k < general.size(); ++k) {
          expected += ";" + general[k];
        }
        EXPECT_EQ(got, expected) << where;
        EXPECT_EQ("stop " + std::to_string(static_cast<int>(stop)), generalStop) << where;
      }
    }
  }
}

}  // namespace
}  // namespace vexlan
