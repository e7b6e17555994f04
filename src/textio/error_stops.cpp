// The two error stops and the program's end.
//
//   stopWithError(EndOfFile, Read, "CON") -> stderr "\r\nrun-time error F6501: READ(CON)\r\n"
//                                            "- end of file encountered\r\n", status 1
//   stopWithMathError(Invalid)            -> stderr "\r\nrun-time error M6101: MATH\r\n"
//                                            "- floating-point error: invalid\r\n", status 129
#include <cstdlib>
#include <cstring>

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

// Texts of the floating-point stops, by their number 1 to 12.
constexpr std::string_view kMathTexts[] = {
    "",         "invalid",    "denormal",    "divide by 0",    "overflow",
    "underflow", "inexact",   "unemulated",  "square root",    "",
    "stack overflow", "stack underflow", "explicitly generated",
};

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
class MessageText {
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
  char text_[256];
  std::size_t length_ = 0;
};

}  // namespace

std::string_view errorMessage(ErrorNumber number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  return "";
}

void stopWithError(ErrorNumber number, Statement statement, std::string_view unitName) {
  if (stopInProgress) return;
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
  message.append(": MATH\r\n- floating-point error: ");
  message.append(kMathTexts[n]);
  message.append("\r\n");
  writeErrorBytes(message.view());
  endProgram(128 + n);
}

void stopReading(InputSource& source, ErrorNumber number) {
  stopWithError(number, Statement::Read, source.name());
  endProgram(1);  // reached only if a stop was already under way
}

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
