// The two error stops and the program's end.
//
//   stopWithError(EndOfFile, Read, "CON") -> stderr "\r\nrun-time error F6501: READ(CON)\r\n"
//                                            "- end of file encountered\r\n", status 1
//   stopWithMathError(Invalid)            -> stderr "\r\nrun-time error M6101: MATH\r\n"
//                                            "- floating-point error: invalid\r\n", status 129
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/testing_hooks.h"
#include "console/console_internal.h"

namespace vexlan {
namespace {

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
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[256];
  std::size_t length_ = 0;
};

}  // namespace

bool stopUnderWay() { return stopInProgress; }

void stopWithError(ErrorNumber number, Statement statement, std::string_view unitName) {
  // The records before the message; should they fail, that stop is the one.
  flushConsoleOutput();
  stopInProgress = true;
  lastStopNumber = number;
  MessageText message;
  message.append("\r\nrun-time error ");
  message.append(faultCode(Fault::inputOutput(number, statement, "")));
  message.append(": ");
  message.append(statementName(statement));
  message.append("(");
  message.append(unitName);
  message.append(")\r\n- ");
  message.append(errorMessage(number));
  message.append("\r\n");
  writeErrorBytes(message.view());
  discardUnreadTypedInput();
  endProgram(1);
}

void stopWithMathError(MathError error) {
  if (!stopInProgress) flushConsoleOutput();
  stopInProgress = true;
  const int n = static_cast<int>(error);
  MessageText message;
  message.append("\r\nrun-time error ");
  message.append(faultCode(Fault::math(error)));
  message.append(": MATH\r\n- ");
  message.append(mathMessage(error));
  message.append("\r\n");
  writeErrorBytes(message.view());
  discardUnreadTypedInput();
  endProgram(128 + n);
}

void stopWithFault(const Fault& fault) {
  if (fault.kind == Fault::Kind::Math) stopWithMathError(fault.mathError);
  if (fault.kind == Fault::Kind::None) std::abort();  // a caller's mistake, not a stop
  stopWithError(fault.number, fault.statement, fault.unitName());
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
