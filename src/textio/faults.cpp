// Faults as values: their codes and message texts, and the throw that
// carries a read's fault to its entry point.
//
//   faultCode(Fault::inputOutput(EndOfFile, Read, "od.dat")) -> "F6501"
//   faultMessage(Fault::math(MathError::Invalid))
//     -> "floating-point error: invalid"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// Describes a failure as a plain value and turns it into short texts. A Fault records its kind and
// the fields that kind uses; faultCode and faultMessage switch on the kind, then either search
// kMessages by error number or index kMathMessages by math error. The results are fixed-capacity
// buffers with a length, filled by codeText and fixedText. A failed read travels differently:
// stopReading throws a ReadingFault that is given only the error number, so unit name and row are
// not handed to it.
struct MessageEntry {
  ErrorNumber number;
  std::string_view text;
};

// Every message an input/output stop can show; the console's first, then
// those of vexlan-report and the Python module.
constexpr MessageEntry kMessages[] = {
    {ErrorNumber::IntegerOverflow, "INTEGER overflow on input"},
    {ErrorNumber::InvalidInteger, "invalid INTEGER"},
    {ErrorNumber::RealIndefinite, "REAL indefinite ( uninitialized or previous error )"},
    {ErrorNumber::InvalidReal, "invalid REAL"},
    {ErrorNumber::RealOverflow, "REAL math overflow"},
    {ErrorNumber::MultipleRadix, "multiple radix specifiers"},
    {ErrorNumber::IllegalRadix, "illegal radix specifier"},
    {ErrorNumber::TerminalBufferOverflow, "terminal buffer overflow"},
    {ErrorNumber::ShareNotInstalled, "SHARE not installed"},
    {ErrorNumber::AccessNotAllowed, "access not allowed"},
    {ErrorNumber::FileAlreadyExists, "file already exists"},
    {ErrorNumber::FileNotFound, "file not found"},
    {ErrorNumber::TooManyOpenFiles, "too many open files"},
    {ErrorNumber::FileReadOnly, "file read-only or locked against writing"},
    {ErrorNumber::NoSpaceLeft, "no space left on device"},
    {ErrorNumber::NotOpenForReading, "file not open for reading or file locked"},
    {ErrorNumber::EndOfFile, "end of file encountered"},
    {ErrorNumber::RepeatNotPositive, "positive integer expected in repeat field"},
    {ErrorNumber::MultipleRepeat, "multiple repeat field"},
    {ErrorNumber::NotANumber, "invalid number in list-directed input"},
    {ErrorNumber::HeapLimit, "heap space limit exceeded"},
    {ErrorNumber::EverySweepRejected, "every sweep rejected"},
    {ErrorNumber::SweepOutsideRecording, "sweep outside the recording"},
    {ErrorNumber::UsageError, "the command line is not understood"},
    {ErrorNumber::RecordingUnreadable, "the recording cannot be read as asked"},
    {ErrorNumber::ExportFailed, "the export cannot be written"},
    {ErrorNumber::PlotFailed, "the plot cannot be written"},
    {ErrorNumber::OutputFailed, "standard output cannot be written"},
    {ErrorNumber::RunFailed, "the run cannot go on"},
};

// Message lines of the floating-point stops, by their number 1 to 12.
constexpr std::string_view kMathMessages[] = {
    "",
    "floating-point error: invalid",
    "floating-point error: denormal",
    "floating-point error: divide by 0",
    "floating-point error: overflow",
    "floating-point error: underflow",
    "floating-point error: inexact",
    "floating-point error: unemulated",
    "floating-point error: square root",
    "floating-point error: ",
    "floating-point error: stack overflow",
    "floating-point error: stack underflow",
    "floating-point error: explicitly generated",
};

}  // namespace

std::string_view mathMessage(MathError error) {
  const int n = static_cast<int>(error);
  // Numbers outside 1 to 12 give an empty view instead of an index past the table. Number 9 is in
  // range but has no wording of its own, so it yields the bare prefix.
  return n >= 1 && n <= 12 ? kMathMessages[n] : std::string_view();
}

namespace {

// `value` as `digits` decimal digits with leading zeros, after `prefix`.
FaultCode codeText(std::string_view prefix, int value, int digits) {
  FaultCode code;
  std::memcpy(code.text, prefix.data(), prefix.size());
  // The caller must keep prefix plus digits within code.text, as nothing here checks it; both
  // callers below need five characters.
  code.length = prefix.size() + static_cast<std::size_t>(digits);
  // Fills from the right, stopping at the prefix: "F" with 6501 and 4 digits writes '1' at index
  // 4, then '0', '5' and '6' down to index 1. A value with more digits than asked for loses its
  // leading ones.
  for (std::size_t i = code.length; i > prefix.size(); --i) {
    code.text[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return code;
}

template <std::size_t Capacity>
FixedText<Capacity> fixedText(std::string_view text) {
  FixedText<Capacity> fixed;
  // Longer text is cut at Capacity and no terminator is added, so length alone marks the end.
  fixed.length = text.size() < Capacity ? text.size() : Capacity;
  std::memcpy(fixed.text, text.data(), fixed.length);
  return fixed;
}

}  // namespace

std::string_view errorMessage(ErrorNumber number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  // A number without an entry in kMessages ends here with an empty text, though errorCode still
  // formats its code; a new ErrorNumber therefore needs an entry too.
  return "";
}

Fault Fault::inputOutput(ErrorNumber number, Statement statement, std::string_view unitName,
                         std::int64_t row) {
  Fault fault;
  fault.kind = Kind::InputOutput;
  fault.number = number;
  fault.statement = statement;
  fault.row = row;
  // Copies the characters, so the caller's view need not outlive this call.
  fault.setUnitName(unitName);
  return fault;
}

// Sets only the kind and the math error, so check kind before using the input/output fields.
Fault Fault::math(MathError error) {
  Fault fault;
  fault.kind = Kind::Math;
  fault.mathError = error;
  return fault;
}

void Fault::setUnitName(std::string_view name) {
  // A name longer than unitName_ is cut to its size.
  const std::size_t length = name.size() < sizeof unitName_ ? name.size() : sizeof unitName_;
  // An empty view may carry a null pointer, which memcpy must never see.
  if (length != 0) std::memcpy(unitName_, name.data(), length);
  // Set for an empty name as well, so that it replaces the length of an earlier one.
  unitNameLength_ = static_cast<int>(length);
}

FaultCode errorCode(ErrorNumber number) { return codeText("F", static_cast<int>(number), 4); }
// Two digits follow the prefix, so error number 1 becomes "M6101".
FaultCode mathCode(MathError error) { return codeText("M61", static_cast<int>(error), 2); }

FaultCode faultCode(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::None: break;
    case Fault::Kind::InputOutput: return errorCode(fault.number);
    case Fault::Kind::Math: return mathCode(fault.mathError);
  }
  return {};
}

FaultText faultMessage(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::None: break;
    // The longest text in kMessages has 51 characters, so 64 holds each of them uncut.
    case Fault::Kind::InputOutput: return fixedText<64>(errorMessage(fault.number));
    case Fault::Kind::Math: return fixedText<64>(mathMessage(fault.mathError));
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const FaultCode& code) { return out << code.view(); }
std::ostream& operator<<(std::ostream& out, const FaultText& text) { return out << text.view(); }

// Leaves by exception, so the scanner's endReadStatement is skipped, and targets that
// readRealStatement has already stored keep their new values.
void stopReading(InputSource&, ErrorNumber number) { throw ReadingFault{number}; }

}  // namespace vexlan
