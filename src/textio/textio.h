// The core's number rules and sources: free-format values and data-file
// rows read out of any source, the text-to-binary32 conversion, the
// fixed-point field, and faults as values.  Nothing here writes to the
// console or ends the program (core side): the console program builds its
// dialogue on top of it, and vexlan-report links it with the recording
// formats only.
//
//   convertRealValue("2.5+2")          -> {250.0f, kNoError}
//   formatFixed(0.125f, 5, 2)          -> "  .13"   (halves away from zero)
//   readRowPair(source, a, b) on "1.5 abc\n" -> throws ReadingFault{InvalidReal}
//
// How a fault travels.  Deep in a read (a refill, the scanner, a conversion)
// a fault calls stopReading, which never returns: it throws a ReadingFault
// that holds only the stop's number.  Nothing between the throw and the
// entry point has an effect to undo, so the stack unwinds straight to it.
// The console's reads catch it and end the program through stopWithError
// exactly as a stop at the spot would have; the library's entry points
// (readRecordingWindowFromFile, computeVexlanCoefficient, ...) catch it and
// return it as a Fault value, naming the unit and the row.  The coefficient's
// arithmetic faults travel the same way inside src/analysis.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "support/exact_arithmetic.h"

static_assert(FLT_MANT_DIG == 24, "stored reals are IEEE 754 binary32");

namespace vexlan {

// Number shown after the letter F in an input/output stop; each has its one
// message text in the table of faults.cpp.  The numbers from 6601 on are
// the stops of vexlan-report and the Python module, which the console never
// gives: a recording's sweeps (shown as F6601 and F6602 like a console stop)
// and what ends a run of the report (shown as their own line alone).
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
  EverySweepRejected = 6601,      // an average whose every sweep the rejection left out
  SweepOutsideRecording = 6602,   // a sweep's window not wholly inside its recording
  UsageError = 6610,              // a command line or call that is not understood
  RecordingUnreadable = 6611,     // a recording that cannot be read as asked
  ExportFailed = 6612,            // the export's data file cannot be written
  PlotFailed = 6613,              // the pages cannot be rendered or written
  OutputFailed = 6614,            // standard output refuses the report
  RunFailed = 6615,               // anything else that ends a run (a thread not started)
  HeapLimit = 6700,               // no memory for a unit
};

// No input/output stop: what a conversion or an opening reports on success.
inline constexpr ErrorNumber kNoError = static_cast<ErrorNumber>(0);

// The statement named in a stop message: "READ(CON)", "OPEN(a.dat)", ...
enum class Statement : unsigned char { Read, Write, Open, Close };

// Floating-point stops, shown as M61nn and ending with status 128 + nn.
enum class MathError : int {
  Invalid = 1, Denormal = 2, DivideByZero = 3, Overflow = 4, Underflow = 5,
  Inexact = 6, Unemulated = 7, SquareRoot = 8, Unnamed = 9, StackOverflow = 10,
  StackUnderflow = 11, ExplicitlyGenerated = 12,
};

// Bytes of one data-file read; files are read forwards in blocks of this size.
inline constexpr int kDataFileBlockSize = 1024;
// Bytes a data-file buffer holds beyond its block: the row scanner looks at
// the 64 bytes from a row's start in one go and may look that far past the
// bytes read, without using what it finds there.
inline constexpr int kScanSlack = 64;
// Bytes of an unfinished row the data-file buffer keeps in front of the next
// block (refillKeepingTail); a longer unfinished line goes the general way.
inline constexpr int kRowCarryRoom = 256;
// The data-file buffer: the carried bytes, one block, the scan slack.
inline constexpr int kDataFileBufferSize = kRowCarryRoom + kDataFileBlockSize + kScanSlack;
// Widest field formatFixed composes.
inline constexpr int kMaxFixedWidth = 40;

// Faults as values -----------------------------------------------------------

// Longest unit name a Fault keeps; a longer file name is cut there.
inline constexpr int kMaxFaultNameLength = 1024;

// A fault of reading or of the analysis, as a value: exactly what the
// console program's stop would print, plus where reading stood.
//
//   a data file "od2.dat" whose row 512 holds "1.5 abc"
//     -> kind InputOutput, number InvalidReal, statement Read, row 512,
//        unitName() "od2.dat", faultCode "F6103", faultMessage "invalid REAL"
//   all products zero in the coefficient
//     -> kind Math, mathError Invalid, row 0, unitName() "",
//        faultCode "M6101", faultMessage "floating-point error: invalid"
struct Fault {
  enum class Kind : unsigned char { None, InputOutput, Math };
  Kind kind = Kind::None;
  ErrorNumber number{};                   // InputOutput: shown as "F6501"
  Statement statement = Statement::Read;  // InputOutput: READ, OPEN, ...
  MathError mathError{};                  // Math: shown as "M6101"
  // 1-based data-file row being read when it struck; 0 when none.
  std::int64_t row = 0;

  static Fault inputOutput(ErrorNumber number, Statement statement, std::string_view unitName,
                           std::int64_t row = 0);
  static Fault math(MathError error);

  // "CON", or the data file's name as opened; "" for a math fault.
  std::string_view unitName() const {
    return {unitName_, static_cast<std::size_t>(unitNameLength_)};
  }
  void setUnitName(std::string_view name);
  explicit operator bool() const { return kind != Kind::None; }

 private:
  char unitName_[kMaxFaultNameLength] = {};
  int unitNameLength_ = 0;
};

// A short text of fixed capacity (no allocation) that reads as a string_view.
template <std::size_t Capacity>
struct FixedText {
  char text[Capacity] = {};
  std::size_t length = 0;

  std::string_view view() const { return {text, length}; }
  operator std::string_view() const { return view(); }
  const char* data() const { return text; }
  std::size_t size() const { return length; }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
};
using FaultCode = FixedText<8>;
using FaultText = FixedText<64>;
std::ostream& operator<<(std::ostream& out, const FaultCode& code);
std::ostream& operator<<(std::ostream& out, const FaultText& text);

//   faultCode(end of file)  -> "F6501"     faultCode(0/0)  -> "M6101"
//   no fault                -> ""
FaultCode faultCode(const Fault& fault);
// The message line's text after "- ": "end of file encountered",
// "floating-point error: invalid"; "" for no fault.
FaultText faultMessage(const Fault& fault);
// The message text of an input/output stop ("end of file encountered") and
// of a floating-point stop ("floating-point error: invalid"); "" for none.
std::string_view errorMessage(ErrorNumber number);
std::string_view mathMessage(MathError error);
// "F6501" for EndOfFile, "M6101" for MathError::Invalid.
FaultCode errorCode(ErrorNumber number);
FaultCode mathCode(MathError error);

// What a read throws on its way to the entry point (see the top of this file).
struct ReadingFault {
  ErrorNumber number;
};

struct InputSource;

// A device that hands a source its bytes by rules of its own (the console's
// keyboard, src/console/keyboard_device.h).  The reads call it at the points
// below and know nothing else of it; a source without one is a data file,
// read in blocks and through the data-row shortcut.
//
//   keyboard on a pipe: handOut sees every byte (the end-of-file character)
//   keyboard on a terminal: refill takes one typed line, handOut passes it on
//   device nullptr: a data file, read in blocks and through the shortcut
//
// A device follows its lines itself: its handOut keeps `atLineStart`.
struct SourceDevice {
  // Sees each byte the source hands out, and returns it; may stop the read
  // (throw ReadingFault).  Never null.
  int (*handOut)(InputSource& source, int character);
  // The members below may be null.
  // Before each read request.
  void (*beforeRequest)(InputSource& source);
  // A refill of the device's own (readSourceRequest into the buffer, then
  // position and validEnd set): returns the first byte handed out.  Null:
  // the refill of a data file, each byte then seen by handOut.
  int (*refill)(InputSource& source);
  // When a read statement begins, and when it has ended.
  void (*statementBegins)(InputSource& source);
  void (*statementEnded)(InputSource& source);
  // Before a conversion stop, the rest of the current line is read first,
  // so that a stop the device's rules give for that line comes first.
  bool readsLineBeforeStop;
};

// One input source: a data file, or a device such as the keyboard.  Bytes
// are handed out of `buffer` from `position` up to `validEnd`; a refill reads
// the next request (`capacity` bytes; 1024 from a data file) into it.  Its
// members belong to src/textio and to the source's device; the reader that
// owns one only passes it on.
struct InputSource {
  unsigned char* buffer = nullptr;
  int capacity = 0;
  int position = 0;
  int validEnd = 0;
  int fd = -1;  // with `memory` null and fd -1 the source cannot be read (F6500)
  // Memory the source reads instead of `fd` (tests and fuzz targets).
  const unsigned char* memory = nullptr;
  std::size_t memoryLength = 0;
  std::size_t memoryPosition = 0;
  std::size_t memoryChunk = 0;  // bytes a read of memory gives at most (0: a full request)

  const SourceDevice* device = nullptr;  // null for a data file
  bool endedWithoutLineFeed = false;  // a virtual LF has been handed out
  bool atLineStart = true;     // nothing of the current line handed out yet
  // A read made ahead by refillKeepingTail that ended or failed: the next
  // refill reports it without reading again.
  enum class Held : unsigned char { None, End, Failure } heldRead = Held::None;
  char unitName[80] = {};      // "CON", or the data file's name as opened
  int unitNameLength = 0;

  std::string_view name() const {
    return {unitName, static_cast<std::size_t>(unitNameLength)};
  }
};

// One read request of source.capacity bytes from the source's memory or
// file into `into`, retried when a signal interrupts it: the bytes read, 0
// at the end, -1 on a failure.  For a device's own refill.
//   memory "abc", capacity 132  -> 3, then 0
long readSourceRequest(InputSource& source, unsigned char* into);

// Two free-format binary32 values from `source`, each value not supplied
// leaving its member as it was.  A fault throws ReadingFault; the caller is
// an entry point that catches it.  Reentrant: it touches `source` only.
void readRowPair(InputSource& source, float& first, float& second);
// Reads up to `count` rows of a data file as readRowPair would, one after
// the other, for a reader that needs only the last of them: `first` and
// `second` end with that row's values.  Stops early, before the row, at a
// row the common shortcut does not read whole (one for the general scanner
// or the general conversion, a row that might stop the read); the caller
// reads that one with readRowPair.  Returns the rows read; never stops.
//   "1 2\n3 4\n5 6\n", count 2     -> 2, first 3, second 4
//   "1 2\n3*1\n5 6\n", count 3     -> 1, first 1, second 2
std::int64_t readDroppedRows(InputSource& source, std::int64_t count, float& first, float& second);

// Connects `source` to the file at `path` (a zero-terminated name) for
// reading only, with `buffer` (kDataFileBufferSize bytes) as its buffer and
// `unitName` in its messages.  Never creates a file; the descriptor is 3 or
// above.  Returns kNoError, or the number of the OPEN stop the console
// program would give.
ErrorNumber connectFileForReading(InputSource& source, unsigned char* buffer, const char* path,
                                  std::string_view unitName);
// Closes the file of a source connected by connectFileForReading.
void disconnectFile(InputSource& source);

// Sets the unit name fault messages give for `source` (cut to its field).
void setUnitName(InputSource& source, std::string_view name);

// Read statements on any source.  Each throws ReadingFault on a fault; the
// caller is an entry point that catches it.
//
// Starts a read statement (the device's statementBegins: on a shared
// terminal the console ends the pending line, so that the answer is typed
// below its prompt).
void beginReadStatement(InputSource& source);
// One statement of `count` free-format binary32 values; a null value leaves
// its target as it was.
void readRealValues(InputSource& source, float* const* targets, int count);
// One statement of one free-format 32-bit signed integer; a null value
// leaves `target` as it was.
void readIntegerStatement(InputSource& source, std::int32_t& target);
// The characters of the current line up to its CR or LF, at most
// `capacity` of them, into `out`; the rest of the line is skipped and the
// statement ended.  Returns the number stored.
int readLineText(InputSource& source, char* out, int capacity);

// The number rules ----------------------------------------------------------

// A value's text (no separators in it) converted to binary32 exactly as the
// reader of data files and typed answers converts it: the same syntax, the
// same bits, the same stop numbers.
//   convertRealValue("1.5-3")  -> {0.0015f, kNoError}
//   convertRealValue("2.5E40") -> {.., ErrorNumber::RealOverflow}
//   convertRealValue("1.2.3")  -> {.., ErrorNumber::InvalidReal}
struct RealConversion {
  float value;
  ErrorNumber error;  // kNoError when value holds the result
};
RealConversion convertRealValue(std::string_view text);

// The same text as the exact number it writes, for arithmetic that must
// round only once: the syntax, the stops and the overflow of convertRealValue.
//   exactRealValue("2.5e-3") -> {{25, 1, 0, -4}, kNoError}
//   exactRealValue("-.5+1")  -> {{-5, 1, 0, 0}, kNoError}
//   exactRealValue("1e39")   -> {.., ErrorNumber::RealOverflow}
// Up to 37 significant digits are kept exactly; a longer text keeps 37 and
// a last digit 1 where any dropped digit is not zero.  A value below 10^-400
// is kept as +-10^-400.  Zero is {0, 1, 0, 0}.
struct ExactRealConversion {
  ExactValue value;
  ErrorNumber error;  // kNoError when value holds the result
};
ExactRealConversion exactRealValue(std::string_view text);

// An integer value's text converted to a 32-bit signed integer as a typed
// answer's is, with a radix where it has one:
//   convertIntegerValue("-12")   -> {-12, kNoError}
//   convertIntegerValue("16#ff") -> {255, kNoError}
//   convertIntegerValue("2#")    -> {0, kNoError}
//   convertIntegerValue("37#1")  -> {.., ErrorNumber::IllegalRadix}
struct IntegerConversion {
  std::int32_t value;
  ErrorNumber error;  // kNoError when value holds the result
};
IntegerConversion convertIntegerValue(std::string_view text);

// The double nearest to mantissa * 10^power (ties to even), worked out in
// 128-bit integers: the exact path of the conversion for the values whose
// product in double would round twice.  False outside the range it covers
// (power beyond +-27).
//   nearestDoubleByIntegers(12345678901234567, -16, d) -> d = 1.2345678901234567
bool nearestDoubleByIntegers(std::uint64_t mantissa, int power, double& result);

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
// The same field for a double, by the same rules on its exact value (the
// report's summaries, which are not binary32 values):
//   formatFixed(0.125, 5, 2)   -> "  .13"
//   formatFixed(0.995, 5, 2)   -> "  .99"   (held as 0.99499999999999999556...)
//   formatFixed(-0.675, 5, 2)  -> " -.68"   (held as -0.67500000000000004441...)
//   formatFixed(-0.0004, 5, 2) -> "  .00"
FixedField formatFixed(double value, int width, int decimals);

// Opening rules the library's reader and the console's share -----------------

// The OPEN stop number of a failed open(2)'s errno.
ErrorNumber openErrorNumber(int error);
// The descriptor moved above the three standard streams (closing `fd`), so
// that a data file never takes the place of one; -1 with errno EMFILE when
// no descriptor is left there, `fd` itself when it is negative or already
// above them.
int keepAboveStandardStreams(int fd);
// Whether the open descriptor is a directory, which opens for reading
// without complaint but is no data file.
bool isDirectoryDescriptor(int fd);

}  // namespace vexlan
