// The console side of vexlan: its screens' lines, the typed answers, the
// data file as the console connects it, and the two stops that end the
// program on a failure.  Only the program vexlan links it; the core below
// (textio/textio.h) never includes it.
//
//   writeTextLine("VEXLAN options:")   -> the screen shows "VEXLAN options:"
//   readRealValue(f) on "2.5+2"        -> f == 250.0f
//   readIntegerValue(n) on "16#FA"     -> n == 250
//   a typed "1.5 abc" for readRealValue -> stderr "run-time error F6103:
//                                          READ(CON)", status 1
//
// A line's break is written late: a record starts with the break that ends
// the line before it, so the first line of a run has none and the program's
// end writes the last one.  A failed console write or open is the console's
// own and stops at once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "textio/textio.h"

namespace vexlan {

// Text characters of one free-format console line (the hidden first
// character of a record not counted).
inline constexpr int kLineWidth = 79;
// The unit number under which the data file is connected; the user sees it
// only in the "UNIT 13? " prompt for a blank name.
inline constexpr int kDataFileUnit = 13;
// Characters of the data-file name field, blank-padded.
inline constexpr int kDataFileNameLength = 30;

using DataFileName = std::array<char, kDataFileNameLength>;

// Call once before anything else: records whether standard input and output
// are both terminals (then typed lines and output share the line state),
// keeps a closed standard stream from being taken by the data file, and
// stops a vanished pipe reader from killing the process.  The arguments are
// the program's own; they stand in for blank data-file names.
void startConsole(int argumentCount, char** arguments);

// Output -----------------------------------------------------------------

// Writes one line showing `text` exactly; texts longer than 78 characters
// are cut into lines of kLineWidth.  writeTextLine(" ") is a blank line.
void writeTextLine(std::string_view text);

// Writes the label (its first character is the carriage control, a blank in
// this program) followed by formatFixed(value, 5, 2).
void writeLabelledNumber(std::string_view label, float value);

// Writes CR LF when a line is pending; leaves the line pending.
void endPendingLine();

// Stops ----------------------------------------------------------------------

// Writes "run-time error Fnnnn: STATEMENT(unit)" and "- message" to standard
// error and ends the program with status 1.  Never called while a stop is
// under way: the one place that can meet a failure then, the console write
// at the program's end, checks stopUnderWay() first.
[[noreturn]] void stopWithError(ErrorNumber number, Statement statement, std::string_view unitName);

// Writes "run-time error M61nn: MATH" and "- floating-point error: text" and
// ends the program with status 128 + nn.
[[noreturn]] void stopWithMathError(MathError error);

// Ends the program with exactly the stop a fault stands for: stopWithError
// for an input/output fault, stopWithMathError for a math fault.  `fault`
// must hold one.
[[noreturn]] void stopWithFault(const Fault& fault);

// The one way the process ends: closes a connected data file, ends the
// pending line, and exits with `status`.
[[noreturn]] void endProgram(int status);

// Input ----------------------------------------------------------------------

// One keyboard line: its first character into `answer` (a blank when empty).
void readAnswer(char& answer);
// One keyboard line: its first 30 characters into `name`, blank-padded.
void readName(DataFileName& name);
// One free-format binary32 value from the keyboard; a null value leaves
// `target` as it was.
void readRealValue(float& target);
// One free-format 32-bit signed integer from the keyboard; a null value
// leaves `target` as it was.
void readIntegerValue(std::int32_t& target);
// Two free-format binary32 values from the open data file; each value not
// supplied leaves its member as it was.
void readRowPair(float& first, float& second);

// Data file ------------------------------------------------------------------

// Connects kDataFileUnit to the file the field names (blanks around it
// removed; a blank field takes the next command-line argument, else asks).
// A name with no file behind it creates an empty file.
void openDataFile(const DataFileName& name);
// Disconnects kDataFileUnit and keeps the file; does nothing when nothing is
// connected.
void closeDataFile();
// The source connected to kDataFileUnit: a file's, or the keyboard for the
// CON and USER devices; reading it when nothing is connected fails (F6500).
InputSource& dataFileSource();

}  // namespace vexlan
