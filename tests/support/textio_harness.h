// Drives the console layer in process: the keyboard and the data file read
// from memory, standard output and standard error go to memory files, and a
// stop throws ProgramEnded back to the test instead of ending the process.
//
//   TextioHarness io;
//   io.keyboard("1000\n");
//   float f = 0; readRealValue(f);          // f == 1000.0f
//   io.keyboard("12.5\n");
//   int32_t n = 0;
//   EXPECT_EQ(io.stopOf([&] { readIntegerValue(n); }), ErrorNumber::InvalidInteger);
#pragma once

#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "textio/textio_internal.h"

namespace vexlan::testing {

struct ProgramEnded {
  int status;
};

class TextioHarness {
 public:
  TextioHarness() {
    output_ = memfd_create("stdout", 0);
    error_ = memfd_create("stderr", 0);
    setConsoleFdsForTesting(STDIN_FILENO, output_, error_, false);
    setProgramEndHookForTesting([](int status) { throw ProgramEnded{status}; });
    resetTextioForTesting();
  }
  ~TextioHarness() {
    resetTextioForTesting();
    setProgramEndHookForTesting(nullptr);
    setConsoleFdsForTesting(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, false);
    close(output_);
    close(error_);
  }
  TextioHarness(const TextioHarness&) = delete;
  TextioHarness& operator=(const TextioHarness&) = delete;

  // Standard input holds `bytes` (kept alive by the harness).
  void keyboard(std::string_view bytes) {
    keyboard_.assign(bytes);
    setKeyboardMemoryForTesting(reinterpret_cast<const unsigned char*>(keyboard_.data()),
                                keyboard_.size());
  }
  // The data file holds `bytes`, under the name `unit`.
  void dataFile(std::string_view bytes, std::string_view unit = "data.txt") {
    dataFile_.assign(bytes);
    openDataFileFromMemoryForTesting(reinterpret_cast<const unsigned char*>(dataFile_.data()),
                                     dataFile_.size(), unit);
  }

  // Runs `action`, which must end in a stop; returns the stop's number.
  template <typename Action>
  ErrorNumber stopOf(Action action) {
    try {
      action();
    } catch (const ProgramEnded&) {
      return lastStopNumberForTesting();
    }
    return kNoError;
  }

  // Standard output once the records collected so far have been written.
  std::string output() const {
    flushConsoleOutput();
    return contents(output_);
  }
  std::string errors() const { return contents(error_); }

 private:
  static std::string contents(int fd) {
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t count = pread(fd, block, sizeof block, at);
      if (count <= 0) return text;
      text.append(block, static_cast<std::size_t>(count));
      at += count;
    }
  }

  int output_;
  int error_;
  std::string keyboard_;
  std::string dataFile_;
};

}  // namespace vexlan::testing
