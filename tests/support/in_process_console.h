// Drives the console layer in process, for the unit tests and the fuzz
// targets alike: the keyboard and the data file read from memory, standard
// output and standard error go to memory files, and a program end throws
// ProgramEnded back to the caller instead of ending the process.
//
//   InProcessConsole io;                    // fresh state, as at program start
//   io.keyboard("1000\n");
//   float f = 0; readRealValue(f);          // f == 1000.0f
//   io.keyboard("12.5\n");
//   int32_t n = 0;
//   io.stopOf([&] { readIntegerValue(n); }) -> ErrorNumber::InvalidInteger
//   io.errors()                             -> "\r\nrun-time error F6101: READ(CON)..."
//
// A fuzz target keeps one for the whole run and calls begin() for every
// input.  The checks at the end abort with a line on the real standard
// error, so that libFuzzer and the corpus replays both see a broken
// invariant as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console/testing_hooks.h"
#include "invariant_check.h"
#include "console/console_internal.h"
#include "textio/textio.h"

namespace vexlan::testing {

struct ProgramEnded {
  int status;
};

// Everything written to the memory file `fd` so far.
inline std::string memoryFileContents(int fd) {
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t count = pread(fd, block, sizeof block, at);
    if (count <= 0) return text;
    text.append(block, static_cast<std::size_t>(count));
    at += count;
  }
}

class InProcessConsole {
 public:
  InProcessConsole() {
    input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    output_ = memfd_create("stdout", MFD_CLOEXEC);
    error_ = memfd_create("stderr", MFD_CLOEXEC);
    check(input_ >= 0 && output_ >= 0 && error_ >= 0, "console files in memory");
    setProgramEndHookForTesting([](int status) { throw ProgramEnded{status}; });
    begin(false);
  }
  ~InProcessConsole() {
    resetConsoleForTesting();
    setProgramEndHookForTesting(nullptr);
    setConsoleFdsForTesting(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, false);
    close(input_);
    close(output_);
    close(error_);
  }
  InProcessConsole(const InProcessConsole&) = delete;
  InProcessConsole& operator=(const InProcessConsole&) = delete;

  // Console and input state as at program start, standard output and error
  // empty; `terminal` makes the keyboard follow the rules of a terminal (one
  // request per typed line) and share the line state with the output.
  void begin(bool terminal) {
    for (int fd : {output_, error_}) {
      check(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "memory file emptied");
    }
    setConsoleFdsForTesting(input_, output_, error_, terminal);
    resetConsoleForTesting();
  }

  // Standard input holds `bytes` (kept alive by the console).
  void keyboard(std::string_view bytes) {
    keyboard_.assign(bytes);
    setKeyboardMemoryForTesting(reinterpret_cast<const unsigned char*>(keyboard_.data()),
                                keyboard_.size());
  }
  // The data file holds `bytes`, under the name `unit` (kept alive by the
  // console).
  void dataFile(std::string_view bytes, std::string_view unit = "data.txt") {
    dataFile_.assign(bytes);
    openDataFileFromMemoryForTesting(reinterpret_cast<const unsigned char*>(dataFile_.data()),
                                     dataFile_.size(), unit);
  }
  // Standard output goes to `fd` from now on (standard error stays).
  void redirectOutput(int fd) { setConsoleFdsForTesting(input_, fd, error_, false); }

  // Runs `action` until it ends the program; returns the exit status, or -1
  // when `action` returned.
  template <typename Action>
  int runUntilStop(Action action) {
    try {
      action();
    } catch (const ProgramEnded& ended) {
      return ended.status;
    }
    return -1;
  }
  // Runs `action`, which must end in a stop; returns the stop's number
  // (kNoError when it returned, or ended otherwise).
  template <typename Action>
  ErrorNumber stopOf(Action action) {
    return runUntilStop(action) == -1 ? kNoError : lastStopNumberForTesting();
  }

  // Standard output once the records collected so far have been written.
  std::string output() const {
    flushConsoleOutput();
    return contents(output_);
  }
  std::string errors() const { return contents(error_); }

  // The program ended with a READ stop from `allowed`, with exactly its
  // message on standard error, naming `unit`; aborts otherwise.
  template <typename List>
  void expectReadStop(int status, const List& allowed, std::string_view unit) const {
    check(status == 1, "a read ended the program with a status other than 1");
    const ErrorNumber number = lastStopNumberForTesting();
    bool known = false;
    for (ErrorNumber entry : allowed) known = known || entry == number;
    check(known, "a read stopped with a number it cannot have");
    const Fault fault = Fault::inputOutput(number, Statement::Read, unit);
    check(!faultMessage(fault).view().empty(), "a stop number without a message");
    const std::string expected = "\r\nrun-time error " + std::string(faultCode(fault).view()) +
                                 ": READ(" + std::string(unit) + ")\r\n- " +
                                 std::string(faultMessage(fault).view()) + "\r\n";
    check(errors() == expected, "the stop message is not exactly one well-formed message");
  }

 private:
  static std::string contents(int fd) { return memoryFileContents(fd); }

  int input_;
  int output_;
  int error_;
  std::string keyboard_;
  std::string dataFile_;
};

// Checks for the fuzz targets ------------------------------------------------

// Stops a read of a number may end with, on any source.
inline constexpr ErrorNumber kNumberStops[] = {
    ErrorNumber::IntegerOverflow, ErrorNumber::InvalidInteger, ErrorNumber::RealIndefinite,
    ErrorNumber::InvalidReal,     ErrorNumber::RealOverflow,   ErrorNumber::MultipleRadix,
    ErrorNumber::IllegalRadix,    ErrorNumber::EndOfFile,      ErrorNumber::RepeatNotPositive,
    ErrorNumber::MultipleRepeat,  ErrorNumber::NotANumber,
};

// A single-precision target before a read: a NaN no conversion can give.
inline constexpr std::uint32_t kUntouchedBits = 0x7fc0dead;

inline float untouchedReal() {
  float value;
  std::memcpy(&value, &kUntouchedBits, sizeof value);
  return value;
}

inline bool isUntouched(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kUntouchedBits;
}

// A stored real is either left as it was or a finite binary32 value, and a
// zero is always positive zero.
inline void checkStoredReal(float value) {
  if (isUntouched(value)) return;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  check((bits & 0x7f800000u) != 0x7f800000u, "a stored real is infinite or NaN");
  check(bits != 0x80000000u, "a zero was stored as negative zero");
}

}  // namespace vexlan::testing
