// One fault-injection case: the surroundings the program is started in, what
// it is typed, and what must come of it.
//
//   Case c = named("input_closed", "standard input closed");
//   c.closeInput = true;
//   c.status = 1;
//   c.errors = stopMessage("F6500: READ(CON", "file not open for reading or file locked");
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

namespace fs = std::filesystem;

// The unprivileged user and group the permission cases run as.
inline constexpr uid_t kNobody = 65534;
// The exit status CTest reads as "skipped".
inline constexpr int kSkipped = 77;
// Descriptors a process has before it opens anything: the three standard
// streams.  A limit of this many leaves no handle for the data file.
inline constexpr rlim_t kStandardStreamsOnly = 3;
// The name of the named pipe a case may have in its scratch directory.
inline constexpr std::string_view kPipeName = "p";

enum class Output { File, FullDevice, PipeWithoutReader, ReadOnly, Closed };
// Where standard input comes from: a file, a pipe the runner writes and
// closes, or a named pipe whose writer sends the input and closes it.
enum class Input { File, Pipe, NamedPipe };

struct Case {
  std::string name;
  std::string purpose;
  Output output = Output::File;
  Input inputFrom = Input::File;
  bool closeInput = false;
  bool closeErrors = false;
  bool unprivileged = false;
  // Started in a mount namespace of its own whose /dev is an empty tmpfs,
  // so that no closed standard stream can be filled with /dev/null.
  bool emptyDevices = false;
  // Applied once the program waits for its first answer: the dynamic
  // loader needs file handles of its own before that.  0: unchanged.
  rlim_t openFileLimit = 0;
  rlim_t fileSizeLimit = 0;  // 0: unchanged
  std::string input;
  // A named pipe kPipeName in the scratch directory (mode `pipeMode`) and
  // its writer, which opens it after `writerDelayMs` milliseconds, sends
  // `piped` and closes it.  No writer when writerDelayMs is negative.
  bool namedPipe = false;
  mode_t pipeMode = 0644;
  int writerDelayMs = 0;
  std::string piped;
  std::function<void(const fs::path&)> prepare = [](const fs::path&) {};
  int status = 0;
  std::string errors;                 // exactly, when stderr is a file
  std::vector<std::string> absent;    // names that must not exist afterwards
};

Case named(std::string name, std::string purpose);
std::string stopMessage(std::string_view head, std::string_view message);
void writeFile(const fs::path& path, const std::string& bytes, mode_t mode);

std::vector<Case> cases();

}  // namespace faults
