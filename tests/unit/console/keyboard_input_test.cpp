// The console's reads: typed answers, names and numbers with their stops
// naming CON, the end of the input and the end-of-file character on the
// keyboard, and the data file's rows with stops naming the file.
#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "in_process_console.h"

namespace vexlan {
namespace {

using testing::InProcessConsole;

// No case below reads a 7, so finding it afterwards proves that the read left the target alone; a
// zero could be mistaken for a stored value.
constexpr float kOld = 7.0f;  // what a target holds before the read

struct AnswerCase {
  const char* input;
  char expected;
};

// Nothing is skipped or trimmed: a leading blank or tab is itself the answer. An empty line
// answers with a blank, and the CR of a CR LF pair belongs to the line end, so "\r\n" counts as
// empty too.
TEST(ReadAnswer, TakesTheFirstCharacterAsTyped) {
  const AnswerCase cases[] = {
      {"1\n", '1'}, {"12\n", '1'}, {" 1\n", ' '}, {"\n", ' '}, {"\r\n", ' '},
      {"h\n", 'h'}, {"\t1\n", '\t'}, {"3", '3'},  // a last line without line end
  };
  for (const AnswerCase& c : cases) {
    InProcessConsole io;
    io.keyboard(c.input);
    // No case expects '?', so a read that stores nothing is caught.
    char answer = '?';
    readAnswer(answer);
    EXPECT_EQ(answer, c.expected) << c.input;
  }
}

// Four lines, "1abc", an empty one, "2 rest" and "3", give '1', ' ', '2' and '3'. Characters left
// over from one line never answer the next question.
TEST(ReadAnswer, EachAnswerConsumesOneWholeLine) {
  InProcessConsole io;
  io.keyboard("1abc\r\n\n2 rest\n3");
  std::string answers;
  for (int i = 0; i < 4; ++i) {
    char answer = '?';
    readAnswer(answer);
    answers += answer;
  }
  EXPECT_EQ(answers, "1 23");
}

// A name is always the full 30 characters. "  data.txt" has 10 and gets 20 blanks; the 36 typed
// next are cut after "0123". An empty line overwrites the old name with blanks instead of keeping
// it.
TEST(ReadName, CutsToThirtyAndKeepsLeadingBlanks) {
  InProcessConsole io;
  io.keyboard("  data.txt\nabcdefghijklmnopqrstuvwxyz0123456789\n\nnext\n");
  DataFileName name;
  readName(name);
  EXPECT_EQ(std::string(name.data(), name.size()), "  data.txt" + std::string(20, ' '));
  readName(name);
  EXPECT_EQ(std::string(name.data(), name.size()), "abcdefghijklmnopqrstuvwxyz0123");
  readName(name);
  EXPECT_EQ(std::string(name.data(), name.size()), std::string(30, ' '));
  readName(name);  // the cut rest of the long line did not carry over
  EXPECT_EQ(std::string(name.data(), 4), "next");
}

TEST(KeyboardEnd, EndOfInputStopsWithF6501OnCon) {
  InProcessConsole io;
  io.keyboard("1\n");
  char answer = ' ';
  readAnswer(answer);
  // The first read used up the only line, so this one finds nothing left.
  EXPECT_EQ(io.stopOf([&] { readAnswer(answer); }), ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
}

struct EndCharacterCase {
  const char* name;
  std::string input;
  bool stops;  // the first line ends the input
};

class EndOfFileCharacterTest : public ::testing::TestWithParam<EndCharacterCase> {};

TEST_P(EndOfFileCharacterTest, OnlyALineEndingInCode26EndsTheInput) {
  const EndCharacterCase& c = GetParam();
  InProcessConsole io;
  // A second line follows in every case, so an end-of-file stop can only come from the character
  // and not from the true end of the input.
  io.keyboard(c.input + "\n2\n");
  char answer = ' ';
  const ErrorNumber stop = io.stopOf([&] { readAnswer(answer); });
  EXPECT_EQ(stop, c.stops ? ErrorNumber::EndOfFile : kNoError);
}

// One CR before the line feed is part of the line end, so a code 26 in front of it is still last.
// With two CRs the first one belongs to the text and the code 26 no longer ends it. The literals
// are split because a hex escape takes in every hex digit after it: "\x1a1" would be a single
// escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, EndOfFileCharacterTest,
    ::testing::Values(EndCharacterCase{"Alone", "\x1a", true},
                      EndCharacterCase{"AfterText", "1\x1a", true},
                      EndCharacterCase{"BeforeCrLf", "1\x1a\r", true},
                      EndCharacterCase{"FirstOfTwo", "\x1a" "1", false},
                      EndCharacterCase{"InTheMiddle", "1\x1a" "2", false},
                      EndCharacterCase{"BeforeTwoCrs", "1\x1a\r\r", false}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(KeyboardEnd, CharacterCode26EndsALastLineWithoutLineEnd) {
  InProcessConsole io;
  io.keyboard("1\x1a");
  char answer = ' ';
  EXPECT_EQ(io.stopOf([&] { readAnswer(answer); }), ErrorNumber::EndOfFile);
}

TEST(KeyboardEnd, CheckedBeforeAValueOfTheLineCounts) {
  // "500Hz" would be an invalid REAL; the line's end-of-file character
  // ends the input first.
  InProcessConsole io;
  // The code 26 acts from the end of the line even with a blank and other text before it.
  io.keyboard("500Hz \x1a\n");
  float value = 0.0f;
  EXPECT_EQ(io.stopOf([&] { readRealValue(value); }), ErrorNumber::EndOfFile);
}

// Had the character ended the input, one of the two reads would have stopped; reaching 3 and 4
// shows that the first row was taken and the rest of its line dropped.
TEST(DataFileSource, Code26IsAnOrdinaryCharacter) {
  InProcessConsole io;
  io.dataFile("1 2 \x1a\n3 4\n");
  float first = 0.0f, second = 0.0f;
  readRowPair(first, second);
  readRowPair(first, second);
  EXPECT_EQ(first, 3.0f);
  EXPECT_EQ(second, 4.0f);
}

TEST(DataFileSource, LongFilesAreReadAcrossBlocks) {
  InProcessConsole io;
  std::string file;
  // The rows come to 4284 bytes: 9 of 5, 90 of 7 and 401 of 9. A row joined wrongly where two
  // blocks meet would give a wrong number in one of the checks below.
  for (int row = 1; row <= 500; ++row) file += std::to_string(row) + " " + std::to_string(-row) + "\n";
  io.dataFile(file);
  float first = 0.0f, second = 0.0f;
  for (int row = 1; row <= 500; ++row) {
    readRowPair(first, second);
    ASSERT_EQ(first, static_cast<float>(row));
    ASSERT_EQ(second, static_cast<float>(-row));
  }
  // The row after the last one is the end of the file, named by the default name data.txt.
  EXPECT_EQ(io.stopOf([&] { readRowPair(first, second); }), ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(data.txt)\r\n- end of file encountered\r\n");
}

TEST(RowPair, StopNamesTheDataFile) {
  InProcessConsole io;
  io.dataFile("x 1\n", "rec.txt");
  float first = 0, second = 0;
  EXPECT_EQ(io.stopOf([&] { readRowPair(first, second); }), ErrorNumber::InvalidReal);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6103: READ(rec.txt)\r\n- invalid REAL\r\n");
}

struct KeyboardRealCase {
  const char* input;
  float expected;
};

// Empty lines are skipped until a value appears. A comma separates, so "1000,5" is 1000 and not a
// decimal. A comma alone, "5*" and "/" are null values and leave the target as it was, while
// "3*100" stores 100. An exponent may have the letter E or D or just a sign: "2.5+2" is 250 and
// "1.5-3" is 0.0015. Floats near 2000 lie about 0.00012 apart, so 2000.00001 rounds to 2000.
TEST(ReadRealValue, KeyboardValues) {
  const KeyboardRealCase cases[] = {
      {"1000\n", 1000.0f},      {"\n\n 500\n", 500.0f},   {"500 Hz\n", 500.0f},
      {"1000,5\n", 1000.0f},    {",\n", kOld},            {"5*\n", kOld},
      {"/\n", kOld},            {"2.5e2\n", 250.0f},      {"2.5E+2\n", 250.0f},
      {"2.5d2\n", 250.0f},      {"2.5+2\n", 250.0f},      {"  ,  \n", kOld},
      {"3*100\n", 100.0f},      {"2000.00001\n", 2000.0f}, {"1.5-3\n", 0.0015f},
  };
  for (const KeyboardRealCase& c : cases) {
    InProcessConsole io;
    io.keyboard(c.input);
    float value = kOld;
    readRealValue(value);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected)) << c.input;
  }
}

// The 200 is dropped with the rest of its line; it does not serve the second read.
TEST(ReadRealValue, EachReadStartsOnANewLine) {
  InProcessConsole io;
  io.keyboard("100 200\n300\n");
  float value = 0.0f;
  readRealValue(value);
  readRealValue(value);
  EXPECT_EQ(value, 300.0f);
}

struct KeyboardStopCase {
  const char* input;
  ErrorNumber stop;
};

// "500Hz" is invalid where "500 Hz" is not, as only a separator ends a number. "1e39" lies above
// the largest float, about 3.4e38. Blank lines are skipped in search of a value, so two of them
// run into the end of the input.
TEST(ReadRealValue, KeyboardStopsNameCon) {
  const KeyboardStopCase cases[] = {
      {"500Hz\n", ErrorNumber::InvalidReal},   {"1E\n", ErrorNumber::InvalidReal},
      {"..\n", ErrorNumber::RealIndefinite},   {"1e39\n", ErrorNumber::RealOverflow},
      {"'500'\n", ErrorNumber::NotANumber},    {"", ErrorNumber::EndOfFile},
      {"\n\n", ErrorNumber::EndOfFile},
  };
  for (const KeyboardStopCase& c : cases) {
    InProcessConsole io;
    io.keyboard(c.input);
    float value = 0.0f;
    EXPECT_EQ(io.stopOf([&] { readRealValue(value); }), c.stop) << c.input;
    EXPECT_NE(io.errors().find(": READ(CON)\r\n"), std::string::npos) << c.input;
  }
}

// The expected value counts only where no stop is expected; the zeros beside the stops are never
// compared.
struct KeyboardIntegerCase {
  std::string input;
  std::int32_t expected;
  ErrorNumber stop;
};

// 16#FA is base 16: 15 * 16 + 10 = 250. A decimal point is invalid even when the value is whole.
// The largest 32-bit integer passes and eleven nines overflow, yet 257 digits are reported as
// invalid, not as an overflow.
TEST(ReadIntegerValue, KeyboardValuesAndStops) {
  const KeyboardIntegerCase cases[] = {
      {"250\n", 250, kNoError},
      {"16#FA\n", 250, kNoError},
      {"\n  -5 rows\n", -5, kNoError},
      {",\n", 3, kNoError},  // null value: the old row stays
      {"250.0\n", 0, ErrorNumber::InvalidInteger},
      {"12.5\n", 0, ErrorNumber::InvalidInteger},
      {"99999999999\n", 0, ErrorNumber::IntegerOverflow},
      {"2147483647\n", 2147483647, kNoError},
      {std::string(257, '1') + "\n", 0, ErrorNumber::InvalidInteger},
  };
  for (const KeyboardIntegerCase& c : cases) {
    InProcessConsole io;
    io.keyboard(c.input);
    std::int32_t value = 3;
    const ErrorNumber stop = io.stopOf([&] { readIntegerValue(value); });
    EXPECT_EQ(stop, c.stop) << c.input;
    if (c.stop == kNoError) {
      EXPECT_EQ(value, c.expected) << c.input;
    }
  }
}

}  // namespace
}  // namespace vexlan
