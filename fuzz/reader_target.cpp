// Fuzz target for the data-file reader: a file's bytes in, one eye's window
// or one stop with its exact message out.
//
//   bytes 0-1  windowSamples = 30 + (big-endian value % 571), 30 to 600
//   byte 2     stimulusRow = 1 + byte % 40, or 2147483647 for 255
//   the rest   the data file, opened by name through /proc/self/fd
//
// The file is opened, read and closed by the program's own code; afterwards
// it must be byte for byte what it was, no descriptor may stay open on it,
// and the elements above the window must be untouched.  The library's
// reader then reads the same file into state of its own and must give the
// same bits, or the same stop as a Fault naming the file.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <dirent.h>

#include "in_process_console.h"
#include "dialogue/dialogue.h"
#include "recording/recording.h"

namespace vexlan::testing {
namespace {

class FileOnDescriptor {
 public:
  FileOnDescriptor() {
    fd_ = memfd_create("fuzz-data", 0);
    check(fd_ >= 0, "data memory file");
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  void fill(const std::uint8_t* bytes, std::size_t length) {
    check(ftruncate(fd_, 0) == 0, "data file truncated");
    std::size_t done = 0;
    while (done < length) {
      const ssize_t count = pwrite(fd_, bytes + done, length - done, static_cast<off_t>(done));
      check(count > 0, "data file written");
      done += static_cast<std::size_t>(count);
    }
  }
  bool holds(const std::uint8_t* bytes, std::size_t length) const {
    std::string now;
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t count = pread(fd_, block, sizeof block, at);
      if (count <= 0) break;
      now.append(block, static_cast<std::size_t>(count));
      at += count;
    }
    return now.size() == length && std::memcmp(now.data(), bytes, length) == 0;
  }
  DataFileName field() const {
    DataFileName name;
    name.fill(' ');
    std::memcpy(name.data(), path_, std::strlen(path_));
    return name;
  }
  std::string_view unit() const { return path_; }

 private:
  int fd_;
  char path_[32];
};

// Descriptors open on the data file: the target's own one, and any the
// reader failed to close.
int descriptorsOnDataFile() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  check(fds != nullptr, "descriptor listing");
  while (const dirent* entry = readdir(fds)) {
    char target[128];
    const ssize_t length = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (std::strstr(target, "memfd:fuzz-data") != nullptr) ++count;
  }
  closedir(fds);
  return count;
}

}  // namespace
}  // namespace vexlan::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlan;
  using namespace vexlan::testing;
  if (size < 3) return 0;
  const std::int32_t windowSamples = 30 + ((data[0] << 8) | data[1]) % 571;
  const std::int32_t stimulusRow = data[2] == 255 ? INT32_MAX : 1 + data[2] % 40;
  const std::uint8_t* file = data + 3;
  const std::size_t fileLength = size - 3;

  static InProcessConsole console;
  static FileOnDescriptor dataFile;
  console.begin(false);
  dataFile.fill(file, fileLength);

  static EyeRecording eye;
  for (int k = 1; k <= kMaxWindowSamples; ++k) {
    eye.firstColumn[k] = untouchedReal();
    eye.secondColumn[k] = untouchedReal();
  }
  RowValues lastRowValues;
  const int status = console.runUntilStop([&] {
    readRecordingWindow(dataFile.field(), stimulusRow, windowSamples, lastRowValues, eye);
  });
  if (status == -1) {
    for (int k = 1; k <= kMaxWindowSamples; ++k) {
      if (k <= windowSamples) {
        // A window element holds a row's value, or the 0.0 a run starts
        // with; never the mark left before the read.
        check(!isUntouched(eye.firstColumn[k]) && !isUntouched(eye.secondColumn[k]),
              "a window element was not filled");
        checkStoredReal(eye.firstColumn[k]);
        checkStoredReal(eye.secondColumn[k]);
      } else {
        check(isUntouched(eye.firstColumn[k]) && isUntouched(eye.secondColumn[k]),
              "an element above the window was written");
      }
    }
    check(console.errors().empty(), "a window was read but standard error was written");
  } else {
    console.expectReadStop(status, kNumberStops, dataFile.unit());
  }
  check(dataFile.holds(file, fileLength), "the data file changed");
  check(descriptorsOnDataFile() == 1, "the data file stayed open");

  static const auto reader = std::make_unique<DataFileReader>();
  static EyeRecording libraryEye;
  libraryEye = EyeRecording{};
  RowValues libraryLast;
  const Fault fault = readRecordingWindowFromFile(*reader, dataFile.unit(), stimulusRow,
                                                  windowSamples, libraryLast, libraryEye);
  if (status == -1) {
    check(!fault, "the library's reader faulted where the console's did not");
    for (int k = 1; k <= windowSamples; ++k) {
      check(std::memcmp(&eye.firstColumn[k], &libraryEye.firstColumn[k], sizeof(float)) == 0 &&
                std::memcmp(&eye.secondColumn[k], &libraryEye.secondColumn[k], sizeof(float)) == 0,
            "the two readers read different bits");
    }
  } else {
    check(fault.kind == Fault::Kind::InputOutput && fault.statement == Statement::Read &&
              fault.number == lastStopNumberForTesting(),
          "the library's fault is not the console's stop");
    check(fault.unitName() == dataFile.unit(), "the library's fault does not name the file");
    check(fault.row >= 1 && fault.row <= std::int64_t{stimulusRow} + windowSamples - 1,
          "the library's fault names a row outside the window's reading");
  }
  check(dataFile.holds(file, fileLength), "the library's reader changed the data file");
  check(descriptorsOnDataFile() == 1, "the library's reader left the data file open");
  return 0;
}
