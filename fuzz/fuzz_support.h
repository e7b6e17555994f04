// In-process console for the fuzz targets: standard output goes to
// /dev/null, standard error to a memory file, and a program end throws
// ProgramEnded back to the target instead of ending the process.
//
//   FuzzConsole& console = FuzzConsole::get();
//   console.begin(false);                       // fresh state, empty stderr
//   const int status = console.runUntilStop([&] { for (;;) readRealValue(f); });
//   console.expectReadStop(kKeyboardStops, "CON");   // aborts on a bad message
//
// Every broken invariant aborts with a line on the real standard error, so
// libFuzzer and the corpus replay both see it as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "textio/textio_internal.h"

namespace vexlan::fuzzing {

struct ProgramEnded {
  int status;
};

[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void check(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

// Stops a read of a number may end with, on any source.
inline constexpr ErrorNumber kNumberStops[] = {
    ErrorNumber::IntegerOverflow, ErrorNumber::InvalidInteger, ErrorNumber::RealIndefinite,
    ErrorNumber::InvalidReal,     ErrorNumber::RealOverflow,   ErrorNumber::MultipleRadix,
    ErrorNumber::IllegalRadix,    ErrorNumber::EndOfFile,      ErrorNumber::RepeatNotPositive,
    ErrorNumber::MultipleRepeat,  ErrorNumber::NotANumber,
};
// The ones that need a real target; an integer read never shows them.
inline constexpr ErrorNumber kRealOnlyStops[] = {
    ErrorNumber::RealIndefinite, ErrorNumber::InvalidReal, ErrorNumber::RealOverflow,
};

template <typename List>
bool contains(const List& list, ErrorNumber number) {
  for (ErrorNumber entry : list) {
    if (entry == number) return true;
  }
  return false;
}

class FuzzConsole {
 public:
  static FuzzConsole& get() {
    static FuzzConsole console;
    return console;
  }

  // Fresh console and input state for one input; `terminal` makes the
  // keyboard follow the rules of a terminal (one request per typed line).
  void begin(bool terminal) {
    check(ftruncate(error_, 0) == 0 && lseek(error_, 0, SEEK_SET) == 0, "stderr memory file reset");
    setConsoleFdsForTesting(input_, output_, error_, terminal);
    resetTextioForTesting();
  }

  // Runs `action` until it ends the program; returns the exit status.
  template <typename Action>
  int runUntilStop(Action action) {
    try {
      action();
    } catch (const ProgramEnded& ended) {
      return ended.status;
    }
    return -1;
  }

  std::string errors() const {
    std::string text;
    char block[512];
    for (off_t at = 0;;) {
      const ssize_t count = pread(error_, block, sizeof block, at);
      if (count <= 0) return text;
      text.append(block, static_cast<std::size_t>(count));
      at += count;
    }
  }

  // The program ended with a READ stop from `allowed`, with exactly its
  // message on standard error, naming `unit`.
  template <typename List>
  void expectReadStop(int status, const List& allowed, std::string_view unit) const {
    check(status == 1, "a read ended the program with a status other than 1");
    const ErrorNumber number = lastStopNumberForTesting();
    check(contains(allowed, number), "a read stopped with a number it cannot have");
    char head[32];
    std::snprintf(head, sizeof head, "\r\nrun-time error F%04d: READ(", static_cast<int>(number));
    const std::string expected = std::string(head) + std::string(unit) + ")\r\n- " +
                                 std::string(errorMessage(number)) + "\r\n";
    check(!errorMessage(number).empty(), "a stop number without a message");
    check(errors() == expected, "the stop message is not exactly one well-formed message");
  }

 private:
  FuzzConsole() {
    input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    output_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    error_ = memfd_create("fuzz-stderr", MFD_CLOEXEC);
    check(input_ >= 0 && output_ >= 0 && error_ >= 0, "console files for the fuzz target");
    setProgramEndHookForTesting([](int status) { throw ProgramEnded{status}; });
  }

  int input_;
  int output_;
  int error_;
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

}  // namespace vexlan::fuzzing
