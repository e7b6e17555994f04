// The failure value and the one exception: every stop a number of the
// core's table with its one text, a fault made into a failure keeping its
// number, unit and row, and the line main prints.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/support.h"

namespace vexlan {
namespace {

struct FailureCase {
  const char* name;
  Failure failure;
  // An empty code marks the row without a failure. The text is fixed by the error number; the
  // message is the failure's own detail where it has one and otherwise that same text.
  std::string_view code, text, message, file;
  std::int64_t row;
  // The code stands in front only when there is no detail: "F6601: every sweep rejected", but
  // "n.bdf: no channel labelled ..." alone. File and row never get into the line by themselves.
  std::string_view line;
};

TEST(Failure, NumbersTextsAndWhere) {
  // Where a row gives no file or row number, the failure must hold an empty name and 0.
  const FailureCase cases[] = {
      {"a data file's stop", Failure(Fault::inputOutput(ErrorNumber::EndOfFile, Statement::Read, "os2.dat", 734)),
       "F6501", "end of file encountered", "end of file encountered", "os2.dat", 734,
       "F6501: end of file encountered"},
      {"an open's stop", Failure(Fault::inputOutput(ErrorNumber::FileNotFound, Statement::Open, "x/a.dat")),
       "F6416", "file not found", "file not found", "x/a.dat", 0, "F6416: file not found"},
      {"an arithmetic fault names no file", Failure(Fault::math(MathError::Invalid)), "M6101",
       "floating-point error: invalid", "floating-point error: invalid", "", 0,
       "M6101: floating-point error: invalid"},
      {"every sweep rejected", Failure(ErrorNumber::EverySweepRejected, {}, "pair.edf"), "F6601",
       "every sweep rejected", "every sweep rejected", "pair.edf", 0, "F6601: every sweep rejected"},
      {"a sweep outside says which", Failure(ErrorNumber::SweepOutsideRecording,
                                             "sweep \"last\"#1 runs past the end of the recording", "o.edf", 768),
       "F6602", "sweep outside the recording", "sweep \"last\"#1 runs past the end of the recording", "o.edf", 768,
       "sweep \"last\"#1 runs past the end of the recording"},
      {"the report's own stop is its line",
       Failure(ErrorNumber::RecordingUnreadable, "n.bdf: no channel labelled \"O4\""),
       "F6611", "the recording cannot be read as asked", "n.bdf: no channel labelled \"O4\"", "", 0,
       "n.bdf: no channel labelled \"O4\""},
      {"no failure", Failure(), "", "", "", "", 0, ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.failure.code().view(), c.code);
    EXPECT_EQ(c.failure.text(), c.text);
    EXPECT_EQ(c.failure.message(), c.message);
    EXPECT_EQ(c.failure.file, c.file);
    EXPECT_EQ(c.failure.row, c.row);
    // A failure converts to true exactly when it has a code.
    EXPECT_EQ(static_cast<bool>(c.failure), !c.code.empty());
    // The line is asked for only where there is a failure, so the empty line in the last row of
    // the table isn't compared.
    if (c.failure) {
      EXPECT_EQ(c.failure.line(), c.line);
    }
  }
}

// Every stop of vexlan-report and the module has its own text, and the
// console's keep theirs.
TEST(Failure, EveryStopHasItsOneText) {
  // The list is written out by hand, so a new stop is covered only once it is added here.
  const ErrorNumber reportStops[] = {ErrorNumber::EverySweepRejected, ErrorNumber::SweepOutsideRecording,
                                     ErrorNumber::UsageError,         ErrorNumber::RecordingUnreadable,
                                     ErrorNumber::ExportFailed,       ErrorNumber::PlotFailed,
                                     ErrorNumber::OutputFailed,       ErrorNumber::RunFailed};
  for (const ErrorNumber number : reportStops) {
    // Comparing the texts with each other would still let a single empty one through, so emptiness
    // is checked on its own.
    EXPECT_FALSE(errorMessage(number).empty()) << static_cast<int>(number);
    for (const ErrorNumber other : reportStops)
      if (other != number) {
        EXPECT_NE(errorMessage(number), errorMessage(other));
      }
  }
  // The exact wording and codes are fixed here, including the letter: F for an error number, M for
  // a math error.
  EXPECT_EQ(errorMessage(ErrorNumber::HeapLimit), "heap space limit exceeded");
  EXPECT_EQ(errorMessage(ErrorNumber::InvalidReal), "invalid REAL");
  EXPECT_EQ(errorCode(ErrorNumber::IntegerOverflow), "F6100");
  EXPECT_EQ(mathCode(MathError::StackUnderflow), "M6111");
}

TEST(Error, CarriesItsFailureAndNamesTheWhole) {
  const Error part(ErrorNumber::RecordingUnreadable, "stimulus \"x\": no annotation");
  // within returns a new error and leaves its own as it was. The prefix is joined on unchanged, so
  // it must bring its colon and blank, and it becomes part of the detail as well as of what().
  const Error whole = part.within("n170.bdf: ");
  EXPECT_STREQ(whole.what(), "n170.bdf: stimulus \"x\": no annotation");
  EXPECT_TRUE(whole.failure().is(ErrorNumber::RecordingUnreadable));
  EXPECT_EQ(whole.failure().detail, "n170.bdf: stimulus \"x\": no annotation");
  // A failure with no detail reads as its number and text.
  const Error rejected(Failure(ErrorNumber::EverySweepRejected, {}, "pair.edf"));
  // The file is held in the failure but not added to the text.
  EXPECT_STREQ(rejected.what(), "F6601: every sweep rejected");
  // With no detail to extend, the prefix goes before the code and text together, so the number
  // stays readable in the longer message.
  EXPECT_STREQ(rejected.within("pair.edf@flash#all: ").what(), "pair.edf@flash#all: F6601: every sweep rejected");
  EXPECT_FALSE(rejected.failure().is(ErrorNumber::SweepOutsideRecording));
}

}  // namespace
}  // namespace vexlan
