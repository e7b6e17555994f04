// Console and file text I/O: every line VEXLAN shows, every answer, number
// and data-file row it reads, the data file's opening, and the two ways the
// program stops on a failure.
//
//   writeTextLine("VEXLAN options:")   -> the screen shows "VEXLAN options:"
//   formatFixed(0.125f, 5, 2)          -> "  .13"   (halves away from zero)
//   formatFixed(-0.0004f, 5, 2)        -> "  .00"   (no sign below 0.001)
//   readRealValue(f) on "2.5+2"        -> f == 250.0f
//   readIntegerValue(n) on "16#FA"     -> n == 250
//
// A line's break is written late: a record starts with the break that ends
// the line before it, so the first line of a run has none and the program's
// end writes the last one.  Nothing here returns an error: a read that cannot
// deliver, a failed write or a failed open ends the program through
// stopWithError, an arithmetic fault through stopWithMathError.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <string_view>

static_assert(FLT_MANT_DIG == 24, "stored reals are IEEE 754 binary32");

namespace vexlan {

// Number shown after the letter F in an input/output stop; each has its one
// message text in the table of error_stops.cpp.
enum class ErrorNumber : int {
  IntegerOverflow = 6100,         // integer or repeat factor beyond 32 bits
  InvalidInteger = 6101,          // character not allowed in an integer
  RealIndefinite = 6102,          // second decimal point before any digit
  InvalidReal = 6103,             // real value that does not fit the syntax
  RealOverflow = 6104,            // real value beyond the binary32 range
  MultipleRadix = 6302,           // second "#" in an integer
  IllegalRadix = 6303,            // radix outside 2 to 36
  TerminalBufferOverflow = 6407,  // typed line longer than the keyboard buffer
  ShareNotInstalled = 6412,       // open request rejected as invalid
  AccessNotAllowed = 6414,        // no access mode of the open succeeded
  FileAlreadyExists = 6415,       // the file appeared before its creation
  FileNotFound = 6416,            // the file cannot be created there
  TooManyOpenFiles = 6417,        // no file handle left
  FileReadOnly = 6421,            // write refused for lack of access
  NoSpaceLeft = 6422,             // nothing of a record could be written
  NotOpenForReading = 6500,       // the source cannot be read
  EndOfFile = 6501,               // the source ended before the read was done
  RepeatNotPositive = 6502,       // repeat factor below 1
  MultipleRepeat = 6503,          // second repeat factor in one value
  NotANumber = 6504,              // quoted text or parenthesised pair
  HeapLimit = 6700,               // no memory for a unit
};

// The statement named in a stop message: "READ(CON)", "OPEN(a.dat)", ...
enum class Statement { Read, Write, Open, Close };

// Floating-point stops, shown as M61nn and ending with status 128 + nn.
enum class MathError : int {
  Invalid = 1, Denormal = 2, DivideByZero = 3, Overflow = 4, Underflow = 5,
  Inexact = 6, Unemulated = 7, SquareRoot = 8, Unnamed = 9, StackOverflow = 10,
  StackUnderflow = 11, ExplicitlyGenerated = 12,
};

// Text characters of one free-format console line (the hidden first
// character of a record not counted).
inline constexpr int kLineWidth = 79;
// Bytes of one keyboard read request; a typed line and its line end must fit.
inline constexpr int kKeyboardBufferSize = 132;
// Bytes of one data-file read; files are read forwards in blocks of this size.
inline constexpr int kDataFileBlockSize = 1024;
// The unit number under which the data file is connected; the user sees it
// only in the "UNIT 13? " prompt for a blank name.
inline constexpr int kDataFileUnit = 13;
// Characters of the data-file name field, blank-padded.
inline constexpr int kDataFileNameLength = 30;
// Widest field formatFixed composes.
inline constexpr int kMaxFixedWidth = 40;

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

// A fixed-point field of `width` characters.
struct FixedField {
  char text[kMaxFixedWidth];
  int width;
  std::string_view view() const { return {text, static_cast<std::size_t>(width)}; }
};

//   formatFixed(0.35f, 5, 2)   -> "  .35"
//   formatFixed(-1.0f, 5, 2)   -> "-1.00"
//   formatFixed(0.995f, 5, 2)  -> " 1.00"
//   formatFixed(-0.003f, 5, 2) -> " -.00"
//   formatFixed(100.0f, 5, 2)  -> "*****"
// Rounds half away from zero on the exact decimal value of the binary32
// number, at most 7 significant digits.  1 <= width <= kMaxFixedWidth.
FixedField formatFixed(float value, int width, int decimals);

// Stops ----------------------------------------------------------------------

// Writes "run-time error Fnnnn: STATEMENT(unit)" and "- message" to standard
// error and ends the program with status 1.  Returns, doing nothing, only
// when a stop is already under way.
void stopWithError(ErrorNumber number, Statement statement, std::string_view unitName);

// Writes "run-time error M61nn: MATH" and "- floating-point error: text" and
// ends the program with status 128 + nn.
[[noreturn]] void stopWithMathError(MathError error);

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

}  // namespace vexlan
