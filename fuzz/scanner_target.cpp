// Fuzz target for the free-format scanner and the typed-line reads: any
// bytes on the keyboard or in the data file end in values or in one stop
// with its exact message and unit name.
//
// The first byte chooses what is read:
//   bits 0-2  0 reals, 1 integers, 2 data-file rows, 3 answers, names and
//             numbers in turn, 4 rows from the CON device, 5 (and above)
//             keyboard reals and data-file rows in turn
//   bit 3     the keyboard follows the terminal rules
//   bits 4-7  where mode 3 starts its turn of reads
// Mode 5 splits the rest at a point chosen by its first byte: keyboard
// bytes before it, data-file bytes after it.  Every other mode gives all of
// the rest to the one source it reads.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "in_process_console.h"
#include "console/console_internal.h"

namespace vexlan::testing {
namespace {

constexpr std::string_view kFileUnit = "fuzz.dat";

enum class ReadKind { Line, Integer, Real, Row, DeviceRow };

// The read under way when the program stopped, and its source's unit name.
ReadKind current = ReadKind::Line;
std::size_t statements = 0;
std::size_t statementLimit = 0;

// A statement never ends without taking at least one line end, real or the
// one a last line lacks, so an input of n bytes allows n + 1 statements.
void startStatement(ReadKind kind) {
  current = kind;
  check(++statements <= statementLimit + 1, "a read statement took nothing from its source");
}

void readReal() {
  startStatement(ReadKind::Real);
  float value = untouchedReal();
  readRealValue(value);
  checkStoredReal(value);
}

void readInteger() {
  startStatement(ReadKind::Integer);
  std::int32_t value = 0x5a5a5a5a;
  readIntegerValue(value);
  check(value != INT32_MIN, "an integer outside -2147483647..2147483647 was stored");
}

void readRow(ReadKind kind) {
  startStatement(kind);
  float first = untouchedReal();
  float second = untouchedReal();
  readRowPair(first, second);
  checkStoredReal(first);
  checkStoredReal(second);
}

void readAnswerLine() {
  startStatement(ReadKind::Line);
  char answer = '\0';
  readAnswer(answer);
  check(answer != '\n' && answer != '\r', "a line end was stored as the answer");
}

void readNameLine() {
  startStatement(ReadKind::Line);
  DataFileName name;
  name.fill('\0');
  readName(name);
  for (char c : name) {
    check(c != '\n' && c != '\r', "a name field holds a line end");
  }
}

void keyboard(const std::uint8_t* bytes, std::size_t length, bool terminal) {
  setKeyboardMemoryForTesting(bytes, length);
  setKeyboardTerminalForTesting(terminal);
}

// The stops the read under way may end with.
void expectStop(InProcessConsole& console, int status, bool terminal) {
  constexpr ErrorNumber kLineStops[] = {ErrorNumber::EndOfFile, ErrorNumber::TerminalBufferOverflow};
  constexpr ErrorNumber kIntegerStops[] = {
      ErrorNumber::IntegerOverflow, ErrorNumber::InvalidInteger,    ErrorNumber::MultipleRadix,
      ErrorNumber::IllegalRadix,    ErrorNumber::EndOfFile,         ErrorNumber::RepeatNotPositive,
      ErrorNumber::MultipleRepeat,  ErrorNumber::NotANumber,        ErrorNumber::TerminalBufferOverflow,
  };
  constexpr ErrorNumber kRealStops[] = {
      ErrorNumber::IntegerOverflow, ErrorNumber::InvalidInteger, ErrorNumber::RealIndefinite,
      ErrorNumber::InvalidReal,     ErrorNumber::RealOverflow,   ErrorNumber::MultipleRadix,
      ErrorNumber::IllegalRadix,    ErrorNumber::EndOfFile,      ErrorNumber::RepeatNotPositive,
      ErrorNumber::MultipleRepeat,  ErrorNumber::NotANumber,     ErrorNumber::TerminalBufferOverflow,
  };
  const ErrorNumber number = lastStopNumberForTesting();
  switch (current) {
    case ReadKind::Line: console.expectReadStop(status, kLineStops, "CON"); break;
    case ReadKind::Integer: console.expectReadStop(status, kIntegerStops, "CON"); break;
    case ReadKind::Real: console.expectReadStop(status, kRealStops, "CON"); break;
    case ReadKind::DeviceRow: console.expectReadStop(status, kRealStops, "con"); break;
    case ReadKind::Row:
      console.expectReadStop(status, kNumberStops, kFileUnit);
      break;
  }
  if (!terminal) check(number != ErrorNumber::TerminalBufferOverflow, "buffer overflow off a terminal");
}

}  // namespace
}  // namespace vexlan::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlan;
  using namespace vexlan::testing;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const int mode = control & 7;
  const bool terminal = (control & 8) != 0;
  const int turn = control >> 4;
  const std::uint8_t* rest = data + 1;
  const std::size_t restLength = size - 1;

  static InProcessConsole console;
  console.begin(terminal);
  statements = 0;
  statementLimit = restLength;
  int status = -1;
  switch (mode) {
    case 0:
      keyboard(rest, restLength, terminal);
      status = console.runUntilStop([] {
        for (;;) readReal();
      });
      break;
    case 1:
      keyboard(rest, restLength, terminal);
      status = console.runUntilStop([] {
        for (;;) readInteger();
      });
      break;
    case 2:
      openDataFileFromMemoryForTesting(rest, restLength, kFileUnit);
      status = console.runUntilStop([] {
        for (;;) readRow(ReadKind::Row);
      });
      break;
    case 3:
      keyboard(rest, restLength, terminal);
      status = console.runUntilStop([turn] {
        void (*const reads[])() = {readAnswerLine, readNameLine, readReal, readInteger};
        for (int i = turn;; ++i) reads[i % 4]();
      });
      break;
    case 4:
      keyboard(rest, restLength, terminal);
      status = console.runUntilStop([] {
        DataFileName device;
        device.fill(' ');
        std::memcpy(device.data(), "con.dat", 7);
        openDataFile(device);
        for (;;) readRow(ReadKind::DeviceRow);
      });
      break;
    default: {
      const std::size_t split = restLength == 0 ? 0 : (restLength - 1) * rest[0] / 255 + 1;
      keyboard(rest + (split > 0), split > 0 ? split - 1 : 0, terminal);
      openDataFileFromMemoryForTesting(rest + split, restLength - split, kFileUnit);
      status = console.runUntilStop([] {
        for (;;) {
          readReal();
          readRow(ReadKind::Row);
        }
      });
      break;
    }
  }
  expectStop(console, status, terminal);
  return 0;
}
