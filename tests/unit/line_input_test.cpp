// Typed answers and names, the end of the input, and the end-of-file
// character on the keyboard.
#include <string>

#include <gtest/gtest.h>

#include "in_process_console.h"

namespace vexlan {
namespace {

using testing::InProcessConsole;

// Checks readAnswer and readName on typed lines, then how the input ends, by running out or by
// character code 26, and finally how a data file treats that code and block boundaries. Each read
// consumes one whole line, so several tests prove their point through what the next read returns.
// On the keyboard, code 26 ends the input only as the last character of a line; in a data file it
// has no such meaning.
struct AnswerCase {
  const char* input;
  char expected;
};

TEST(ReadAnswer, TakesTheFirstCharacterAsTyped) {
  const AnswerCase cases[] = {
      {"1\n", '1'}, {"12\n", '1'}, {" 1\n", ' '}, {"\n", ' '}, {"\r\n", ' '},
      {"h\n", 'h'}, {"\t1\n", '\t'}, {"3", '3'},  // a last line without line end
  };
  for (const AnswerCase& c : cases) {
    InProcessConsole io;
    io.keyboard(c.input);
    // No case expects "?", so an answer that was never stored is noticed.
    char answer = '?';
    readAnswer(answer);
    EXPECT_EQ(answer, c.expected) << c.input;
  }
}

TEST(ReadAnswer, EachAnswerConsumesOneWholeLine) {
  InProcessConsole io;
  // Four lines give four answers: "1" with "abc" dropped, a blank for the empty line, "2" with "
  // rest" dropped, and "3" from a last line without a line end.
  io.keyboard("1abc\r\n\n2 rest\n3");
  std::string answers;
  for (int i = 0; i < 4; ++i) {
    char answer = '?';
    readAnswer(answer);
    answers += answer;
  }
  EXPECT_EQ(answers, "1 23");
}

TEST(ReadName, CutsToThirtyAndKeepsLeadingBlanks) {
  InProcessConsole io;
  io.keyboard("  data.txt\nabcdefghijklmnopqrstuvwxyz0123456789\n\nnext\n");
  DataFileName name;
  readName(name);
  // The name always fills 30 characters: the 10 typed ones, leading blanks included, and 20 blanks
  // of padding.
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
  EXPECT_EQ(io.stopOf([&] { readAnswer(answer); }), ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
}

struct EndCharacterCase {
  const char* name;
  // Given without its final line feed, which the test appends.
  std::string input;
  bool stops;  // the first line ends the input
};

class EndOfFileCharacterTest : public ::testing::TestWithParam<EndCharacterCase> {};

TEST_P(EndOfFileCharacterTest, OnlyALineEndingInCode26EndsTheInput) {
  const EndCharacterCase& c = GetParam();
  InProcessConsole io;
  // The line "2" still follows, so a stop here comes from code 26 and not from running out of
  // input.
  io.keyboard(c.input + "\n2\n");
  char answer = ' ';
  const ErrorNumber stop = io.stopOf([&] { readAnswer(answer); });
  EXPECT_EQ(stop, c.stops ? ErrorNumber::EndOfFile : kNoError);
}

// One CR before the line feed belongs to the line end, so code 26 is still last in "1\x1a\r". With
// two CRs one remains as text behind it, and the line is ordinary. Literals such as "\x1a" "1" are
// split because the escape would otherwise take in the digit.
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
  io.keyboard("500Hz \x1a\n");
  float value = 0.0f;
  EXPECT_EQ(io.stopOf([&] { readRealValue(value); }), ErrorNumber::EndOfFile);
}

TEST(DataFileSource, Code26IsAnOrdinaryCharacter) {
  InProcessConsole io;
  // Code 26 stands last in its line, where the keyboard would end the input. Here it is dropped
  // with the rest of the line, and the second read gets 3 and 4.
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
  // The 500 rows come to 4284 bytes, more than four blocks of 1024, and their varying lengths
  // shift where a block end cuts a row.
  for (int row = 1; row <= 500; ++row) file += std::to_string(row) + " " + std::to_string(-row) + "\n";
  io.dataFile(file);
  float first = 0.0f, second = 0.0f;
  for (int row = 1; row <= 500; ++row) {
    readRowPair(first, second);
    // Whole numbers up to 500 are exact in a float, so plain equality is enough. The assertion
    // ends the test at the first wrong row, since one misplaced read would spoil those after it.
    ASSERT_EQ(first, static_cast<float>(row));
    ASSERT_EQ(second, static_cast<float>(-row));
  }
  EXPECT_EQ(io.stopOf([&] { readRowPair(first, second); }), ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(data.txt)\r\n- end of file encountered\r\n");
}

}  // namespace
}  // namespace vexlan
