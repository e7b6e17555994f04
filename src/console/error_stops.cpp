// The two error stops, the program's end, and faults as values.
//
//   stopWithError(EndOfFile, Read, "CON") -> stderr "\r\nrun-time error F6501: READ(CON)\r\n"
//                                            "- end of file encountered\r\n", status 1
//   stopWithMathError(Invalid)            -> stderr "\r\nrun-time error M6101: MATH\r\n"
//                                            "- floating-point error: invalid\r\n", status 129
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

#include "console/testing_hooks.h"
#include "textio/textio_internal.h"

namespace vexlan {
namespace {

struct MessageEntry {
  ErrorNumber number;
  std::string_view text;
};

// Every message an input/output stop can show.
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

std::string_view mathMessage(MathError error) {
  const int n = static_cast<int>(error);
  return n >= 1 && n <= 12 ? kMathMessages[n] : std::string_view();
}

constexpr std::string_view statementName(Statement statement) {
  switch (statement) {
    case Statement::Read: return "READ";
    case Statement::Write: return "WRITE";
    case Statement::Open: return "OPEN";
    case Statement::Close: return "CLOSE";
  }
  return "READ";
}

// Set when a stop begins, so that a failure met while the program ends
// (closing the data file, the last line break) adds no second message.
bool stopInProgress = false;
ErrorNumber lastStopNumber = kNoError;
ProgramEndHook programEndHook = nullptr;

// A message line under composition; never longer than its buffer.
template <std::size_t Capacity>
class Composed {
 public:
  void append(std::string_view part) {
    const std::size_t room = sizeof text_ - length_;
    const std::size_t count = part.size() < room ? part.size() : room;
    std::memcpy(text_ + length_, part.data(), count);
    length_ += count;
  }
  void appendDigits(int value, int digits) {
    char field[8];
    for (int i = digits - 1; i >= 0; --i) {
      field[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    append({field, static_cast<std::size_t>(digits)});
  }
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[Capacity];
  std::size_t length_ = 0;
};
using MessageText = Composed<256>;

template <std::size_t Capacity>
FixedText<Capacity> fixedText(std::string_view text) {
  FixedText<Capacity> fixed;
  fixed.length = text.size() < Capacity ? text.size() : Capacity;
  std::memcpy(fixed.text, text.data(), fixed.length);
  return fixed;
}

}  // namespace

std::string_view errorMessage(ErrorNumber number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  return "";
}

Fault Fault::inputOutput(ErrorNumber number, Statement statement, std::string_view unitName,
                         std::int64_t row) {
  Fault fault;
  fault.kind = Kind::InputOutput;
  fault.number = number;
  fault.statement = statement;
  fault.row = row;
  fault.setUnitName(unitName);
  return fault;
}

Fault Fault::math(MathError error) {
  Fault fault;
  fault.kind = Kind::Math;
  fault.mathError = error;
  return fault;
}

void Fault::setUnitName(std::string_view name) {
  const std::size_t length = name.size() < sizeof unitName_ ? name.size() : sizeof unitName_;
  std::memcpy(unitName_, name.data(), length);
  unitNameLength_ = static_cast<int>(length);
}

FaultCode faultCode(const Fault& fault) {
  Composed<8> code;
  switch (fault.kind) {
    case Fault::Kind::None: break;
    case Fault::Kind::InputOutput:
      code.append("F");
      code.appendDigits(static_cast<int>(fault.number), 4);
      break;
    case Fault::Kind::Math:
      code.append("M61");
      code.appendDigits(static_cast<int>(fault.mathError), 2);
      break;
  }
  return fixedText<8>(code.view());
}

FaultText faultMessage(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::None: break;
    case Fault::Kind::InputOutput: return fixedText<64>(errorMessage(fault.number));
    case Fault::Kind::Math: return fixedText<64>(mathMessage(fault.mathError));
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const FaultCode& code) { return out << code.view(); }
std::ostream& operator<<(std::ostream& out, const FaultText& text) { return out << text.view(); }

bool stopUnderWay() { return stopInProgress; }

void stopWithError(ErrorNumber number, Statement statement, std::string_view unitName) {
  // The records before the message; should they fail, that stop is the one.
  flushConsoleOutput();
  stopInProgress = true;
  lastStopNumber = number;
  MessageText message;
  message.append("\r\nrun-time error F");
  message.appendDigits(static_cast<int>(number), 4);
  message.append(": ");
  message.append(statementName(statement));
  message.append("(");
  message.append(unitName);
  message.append(")\r\n- ");
  message.append(errorMessage(number));
  message.append("\r\n");
  writeErrorBytes(message.view());
  endProgram(1);
}

void stopWithMathError(MathError error) {
  if (!stopInProgress) flushConsoleOutput();
  stopInProgress = true;
  const int n = static_cast<int>(error);
  MessageText message;
  message.append("\r\nrun-time error M61");
  message.appendDigits(n, 2);
  message.append(": MATH\r\n- ");
  message.append(mathMessage(error));
  message.append("\r\n");
  writeErrorBytes(message.view());
  endProgram(128 + n);
}

void stopWithFault(const Fault& fault) {
  if (fault.kind == Fault::Kind::Math) stopWithMathError(fault.mathError);
  if (fault.kind == Fault::Kind::None) std::abort();  // a caller's mistake, not a stop
  stopWithError(fault.number, fault.statement, fault.unitName());
}

void stopReading(InputSource&, ErrorNumber number) { throw ReadingFault{number}; }

void endProgram(int status) {
  closeDataFile();
  endPendingLine();
  flushConsoleOutput();
  if (programEndHook != nullptr) programEndHook(status);
  std::exit(status);
}

void setProgramEndHookForTesting(ProgramEndHook hook) { programEndHook = hook; }

ErrorNumber lastStopNumberForTesting() { return lastStopNumber; }

void resetStopStateForTesting() {
  stopInProgress = false;
  lastStopNumber = kNoError;
}

}  // namespace vexlan
