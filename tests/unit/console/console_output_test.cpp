// Records, carriage control, the late line break and line splitting.
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "in_process_console.h"

namespace vexlan {
namespace {

using testing::ProgramEnded;
using testing::InProcessConsole;

// The expected text leaves out the "x" of the pending line; the test puts it in front itself, so a
// case shows just what the control adds.
struct CarriageCase {
  const char* name;
  char control;
  bool afterLine;  // a line is pending when the record is written
  std::string expected;
};

// One case per control character and state, as '0' and blank depend on whether a line is pending.
class CarriageControlTest : public ::testing::TestWithParam<CarriageCase> {};

TEST_P(CarriageControlTest, WritesItsControlSequenceBeforeTheText) {
  const CarriageCase& c = GetParam();
  InProcessConsole io;
  // writeTextLine leaves its line open: the line break is owed, and the next record's control
  // decides what is written in its place.
  if (c.afterLine) writeTextLine("x");
  writeRecord(std::string(1, c.control) + "text");
  EXPECT_EQ(io.output(), (c.afterLine ? "x" : "") + c.expected);
}

// '0' gives one line break more than a blank in both states: one against none on a fresh console,
// two against one after a line. '1' and '+' write the same bytes in either state; '+' gives a bare
// CR, so the text lands over the pending line. The name function feeds the test names, which gtest
// wants unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    AllFourControls, CarriageControlTest,
    ::testing::Values(
        CarriageCase{"BlankFirst", ' ', false, "text"},
        CarriageCase{"BlankAfterLine", ' ', true, "\r\ntext"},
        CarriageCase{"UnlistedCharacterActsAsBlank", 'x', true, "\r\ntext"},
        CarriageCase{"ZeroFirst", '0', false, "\r\ntext"},
        CarriageCase{"ZeroAfterLine", '0', true, "\r\n\r\ntext"},
        CarriageCase{"OneFirst", '1', false, std::string("\r\n\f\b \rtext")},
        CarriageCase{"OneAfterLine", '1', true, std::string("\r\n\f\b \rtext")},
        CarriageCase{"PlusFirst", '+', false, "\rtext"},
        CarriageCase{"PlusAfterLine", '+', true, "\rtext"}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(ConsoleOutput, LineBreakIsWrittenLateAndOnceAtTheEnd) {
  InProcessConsole io;
  // The text is a single blank and it shows in the output: writeTextLine does not take the first
  // character as a control, as writeRecord does.
  for (int i = 0; i < 14; ++i) writeTextLine(" ");
  writeTextLine("VEXLAN options:");
  EXPECT_THROW(endProgram(0), ProgramEnded);
  std::string expected = " ";
  for (int i = 1; i < 14; ++i) expected += "\r\n ";
  expected += "\r\nVEXLAN options:\r\n";
  EXPECT_EQ(io.output(), expected);
}

// endPendingLine writes a break but does not clear the pending state, so the next line writes its
// own as well. That is why "a" and "b" stand two breaks apart.
TEST(ConsoleOutput, EndPendingLineLeavesTheLinePending) {
  InProcessConsole io;
  endPendingLine();  // nothing written yet: nothing to end
  writeTextLine("a");
  endPendingLine();
  writeTextLine("b");
  EXPECT_EQ(io.output(), "a\r\n\r\nb");
}

// A text whose length is a multiple of 79 leaves an empty last piece: 79 gives {79, 0}, a full
// line, its break and an empty pending line. 200 gives 79 + 79 + 42.
struct SplitCase {
  int length;
  std::vector<int> pieces;  // lengths of the lines shown
};

class LineSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitTest, CutsTextsIntoLinesOf79) {
  const SplitCase& c = GetParam();
  InProcessConsole io;
  std::string text;
  // The letters repeat every 26 and 79 is 3 * 26 + 1, so the second piece starts with 'b', not
  // 'a'. A character lost or doubled at a cut shifts the rest and fails the comparison.
  for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
  writeTextLine(text);
  std::string expected;
  int at = 0;
  for (std::size_t i = 0; i < c.pieces.size(); ++i) {
    // Breaks stand between pieces only; the last piece stays pending like any other line.
    if (i > 0) expected += "\r\n";
    expected += text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(c.pieces[i]));
    at += c.pieces[i];
  }
  EXPECT_EQ(io.output(), expected);
}

INSTANTIATE_TEST_SUITE_P(AroundTheLineWidth, LineSplitTest,
                         ::testing::Values(SplitCase{1, {1}}, SplitCase{78, {78}},
                                           SplitCase{79, {79, 0}}, SplitCase{80, {79, 1}},
                                           SplitCase{158, {79, 79, 0}}, SplitCase{200, {79, 79, 42}}));

// The number fills five places with two decimals and no zero before the point: "  .35" and
// "-1.00". The three blanks before .35 are therefore one from the label and two from the field.
TEST(ConsoleOutput, LabelledNumberHidesTheLabelsFirstCharacter) {
  InProcessConsole io;
  writeLabelledNumber(" vexlan coefficient is ", 0.35f);
  writeLabelledNumber(" vexlan coefficient is ", -1.0f);
  EXPECT_EQ(io.output(), "vexlan coefficient is   .35\r\nvexlan coefficient is -1.00");
}

// The message goes to the error stream and starts with its own line break, while the break owed to
// "prompt" goes to standard output. Each stream is checked alone here; their order is the matter
// of the shared-stream test below.
TEST(ErrorStops, InputOutputStopLayoutAndStatus) {
  InProcessConsole io;
  writeTextLine("prompt");
  try {
    stopWithError(ErrorNumber::EndOfFile, Statement::Read, "CON");
    // Reached only if the stop comes back without ending the program.
    FAIL() << "the stop returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 1);
  }
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  EXPECT_EQ(io.output(), "prompt\r\n");
}

TEST(ErrorStops, SecondFailureDuringAStopIsSilent) {
  // A line is pending when standard output fills up: the stop for the
  // failed write ends the program, whose last line break fails in turn.
  InProcessConsole io;
  writeTextLine("first");
  // Gets "first" out to the working output, so that only what follows meets the full device.
  flushConsoleOutput();
  // On Linux each write to /dev/full fails with "no space left on device", which needs no real
  // disk to be filled.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  io.redirectOutput(full);
  writeTextLine("second");  // collected; its write comes with the next read or stop
  EXPECT_THROW(flushConsoleOutput(), ProgramEnded);
  close(full);
  // Exactly one message: the break that fails during the stop must not add a second, nor start a
  // stop within the stop.
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
}

// In these cases the status is 128 plus the last two digits of the error number: M6101 ends with
// 129, M6112 with 140.
struct MathCase {
  MathError error;
  int status;
  const char* text;
};

class MathStopTest : public ::testing::TestWithParam<MathCase> {};

TEST_P(MathStopTest, LayoutAndStatus) {
  const MathCase& c = GetParam();
  InProcessConsole io;
  try {
    stopWithMathError(c.error);
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, c.status);
  }
  EXPECT_EQ(io.errors(), c.text);
}

// A math fault the core returns (the coefficient's) ends the program as the
// stop at the spot would.
TEST_P(MathStopTest, AMathFaultStopsAsItsStop) {
  const MathCase& c = GetParam();
  InProcessConsole io;
  // No case expects -1, so a stop that returned without ending the program fails the status check.
  int status = -1;
  try {
    stopWithFault(Fault::math(c.error));
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(io.errors(), c.text);
}

// The unnamed error has no text of its own; its line still ends in the colon and blank.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MathStopTest,
    ::testing::Values(
        MathCase{MathError::Invalid, 129, "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"},
        MathCase{MathError::Overflow, 132, "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"},
        MathCase{MathError::Unnamed, 137, "\r\nrun-time error M6109: MATH\r\n- floating-point error: \r\n"},
        MathCase{MathError::ExplicitlyGenerated, 140,
                 "\r\nrun-time error M6112: MATH\r\n- floating-point error: explicitly generated\r\n"}));

TEST(ErrorStops, EveryNumberHasItsMessage) {
  const std::pair<ErrorNumber, const char*> table[] = {
      {ErrorNumber::IntegerOverflow, "INTEGER overflow on input"},
      {ErrorNumber::RealIndefinite, "REAL indefinite ( uninitialized or previous error )"},
      {ErrorNumber::TerminalBufferOverflow, "terminal buffer overflow"},
      {ErrorNumber::ShareNotInstalled, "SHARE not installed"},
      {ErrorNumber::FileReadOnly, "file read-only or locked against writing"},
      {ErrorNumber::NotOpenForReading, "file not open for reading or file locked"},
      {ErrorNumber::NotANumber, "invalid number in list-directed input"},
      {ErrorNumber::HeapLimit, "heap space limit exceeded"},
  };
  for (const auto& [number, text] : table) EXPECT_EQ(errorMessage(number), text);
}

}  // namespace
}  // namespace vexlan

namespace vexlan {
namespace {

// Standard output and error on one memory file, so that their order shows.
class SharedStreams {
 public:
  // One descriptor serves both streams, so they share one file position and each write lands
  // behind the one before it, whichever stream it came from.
  SharedStreams() : fd_(memfd_create("console", 0)) {
    setConsoleFdsForTesting(STDIN_FILENO, fd_, fd_, false);
  }
  ~SharedStreams() { close(fd_); }
  std::string contents() const { return testing::memoryFileContents(fd_); }

 private:
  int fd_;
};

// Records are collected and written together; each stop writes what is
// collected before its message, and each keyboard read before it waits.
TEST(ConsoleOutput, CollectedRecordsComeBeforeEveryMessageAndRead) {
  // The stops are lambdas without captures, which convert to plain function pointers.
  const struct {
    const char* name;
    void (*stop)();
    std::string message;
  } stops[] = {
      {"input/output stop", [] { stopWithError(ErrorNumber::EndOfFile, Statement::Read, "CON"); },
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"floating-point stop", [] { stopWithMathError(MathError::Invalid); },
       "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"},
  };
  for (const auto& c : stops) {
    InProcessConsole io;
    SharedStreams shared;
    writeTextLine("a");
    writeTextLine("b");
    EXPECT_THROW(c.stop(), ProgramEnded) << c.name;
    // Three parts in order: the collected lines, the message with its leading break, then the
    // break that was owed to "b". Were the lines written late, the message would come first.
    EXPECT_EQ(shared.contents(), "a\r\nb" + c.message + "\r\n") << c.name;
  }
  InProcessConsole io;
  SharedStreams shared;
  io.keyboard("1\n");
  writeTextLine("prompt");
  char answer = ' ';
  readAnswer(answer);
  // Waiting for the keyboard writes out the prompt but does not end its line: no break follows it,
  // so the answer is typed beside it.
  EXPECT_EQ(shared.contents(), "prompt");
}

}  // namespace
}  // namespace vexlan
