// Data-file opening: connects kDataFileUnit to a file or a device.
//
//   openDataFile("  a.dat   ")   -> a.dat, named "a.dat" in every message
//   openDataFile("nofile")       -> creates nofile empty; the first read stops
//                                   with F6501 READ(nofile)
//   openDataFile("CON.DAT")      -> rows are read from standard input, "CON"
//   openDataFile(30 blanks)      -> the next command-line argument, else asks
//                                   "UNIT 13? "
//   openDataFile("p"), p a pipe  -> read until its writer closes it, then
//                                   F6501 READ(p) if rows are missing
//
// Nothing is ever written to a data file; an existing file is opened as it is.
// A named pipe (or /dev/stdin on a pipe) is opened for reading only, so that
// its writer's close is the end of the data.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/testing_hooks.h"
#include "console/console_internal.h"

namespace vexlan {
namespace {

// Characters of a data-file name, as a command-line argument or a typed
// answer may give it (the name buffer holds one more, a terminating zero).
constexpr int kMaxNameLength = 79;
// Characters a typed answer to the blank-name prompt may hold: 80 bytes with
// its CR LF.
constexpr int kMaxTypedNameLength = 78;

unsigned char dataFileBuffer[kDataFileBufferSize];
InputSource fileSource;
InputSource* connected = nullptr;
// The program's arguments, kept by startConsole; argument 0 is its own name.
int argumentCount = 0;
char** arguments = nullptr;
// The next command-line argument that may stand in for a blank name; never
// reset, so each argument answers one blank name of the run.
int nextNameArgument = 1;

int nameArgumentCount() { return argumentCount > 0 ? argumentCount - 1 : 0; }

struct Name {
  char text[kMaxNameLength + 1] = {};
  int length = 0;
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
};

// Copies at most kMaxNameLength characters and removes the blanks around
// them (blanks only; a tab is part of the name).
Name trimmedName(std::string_view raw) {
  if (raw.size() > static_cast<std::size_t>(kMaxNameLength)) raw = raw.substr(0, kMaxNameLength);
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  Name name;
  std::memcpy(name.text, raw.data(), raw.size());
  name.length = static_cast<int>(raw.size());
  return name;
}

// "File name missing or blank - please enter file name", CR LF and
// "UNIT 13? ", written as one piece; the name is typed on the prompt's line.
class NamePrompt {
 public:
  NamePrompt() {
    constexpr std::string_view kText = "File name missing or blank - please enter file name\r\nUNIT ";
    std::memcpy(text_, kText.data(), kText.size());
    length_ = kText.size();
    char digits[12];
    int count = 0;
    for (int unit = kDataFileUnit; unit > 0 || count == 0; unit /= 10) {
      digits[count++] = static_cast<char>('0' + unit % 10);
    }
    while (count > 0) text_[length_++] = digits[--count];
    text_[length_++] = '?';
    text_[length_++] = ' ';
  }
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[80];
  std::size_t length_;
};

// A blank field: the next command-line argument not yet taken, else the
// name typed at the prompt.
Name obtainName() {
  bool argumentTaken = false;
  if (nextNameArgument <= nameArgumentCount()) {
    Name name = trimmedName(arguments[nextNameArgument++]);
    if (name.length > 0) return name;
    argumentTaken = true;
  }
  if (!argumentTaken) endPendingLine();
  const NamePrompt prompt;
  for (;;) {
    writeConsoleBytes(prompt.view());
    // Until the typed name ends it, the prompt's line is open: should the
    // input end here, the program's end still ends that line.
    notePendingLine();
    char typed[kMaxTypedNameLength];
    const int length = readPromptedLine(typed, kMaxTypedNameLength);
    Name name = trimmedName({typed, static_cast<std::size_t>(length)});
    if (name.length > 0) return name;
  }
}

enum class Device { None, Console, Unreadable };

struct DeviceEntry {
  std::string_view base;
  Device device;
};

// Names that stand for a device rather than a file, in any case and with any
// extension.  The printer, serial and error-stream devices cannot be read on
// this platform: their first read stops.
constexpr DeviceEntry kDevices[] = {
    {"CON", Device::Console},     {"USER", Device::Console},    {"PRN", Device::Unreadable},
    {"LPT1", Device::Unreadable}, {"COM1", Device::Unreadable}, {"AUX", Device::Unreadable},
    {"LINE", Device::Unreadable}, {"ERR", Device::Unreadable},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// The device a name stands for; `base` gets the name without its extension.
Device deviceOf(std::string_view name, std::string_view& base) {
  const std::size_t dot = name.rfind('.');
  base = dot == std::string_view::npos ? name : name.substr(0, dot);
  if (base.size() != 3 && base.size() != 4) return Device::None;
  for (const DeviceEntry& entry : kDevices) {
    if (equalsIgnoringCase(base, entry.base)) return entry.device;
  }
  return Device::None;
}

void prepareFileSource(int fd, std::string_view unitName) {
  fileSource = InputSource{};
  fileSource.buffer = dataFileBuffer;
  fileSource.capacity = kDataFileBlockSize;
  fileSource.fd = fd;
  setUnitName(fileSource, unitName);
  connected = &fileSource;
}

[[noreturn]] void stopOpening(ErrorNumber number, const Name& name) {
  stopWithError(number, Statement::Open, name.view());
}

// Reading and writing, else reading only, else writing only; -1 with errno
// of the last attempt when all three fail.
int openWithFallbacks(const char* path, int creation) {
  constexpr int kModes[] = {O_RDWR, O_RDONLY, O_WRONLY};
  int fd = -1;
  for (int mode : kModes) {
    fd = open(path, mode | creation | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) return fd;
    if (errno == EEXIST || errno == EMFILE || errno == ENFILE) return -1;
  }
  return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A pipe is read as a reader only: as a writer of its own pipe the program
// would wait for ever for the end of the data.  A pipe nobody else holds is
// opened the ordinary way, waiting for its writer.  Standard input's own
// pipe (/dev/stdin) may have lost its writer already while its bytes wait
// in it; a plain open would then wait for a writer that never comes, so it
// is opened without waiting, and its reads still wait while a writer is
// there.  -1 with errno when the open fails.
int openPipeForReading(const char* path, const struct stat& pipe) {
  struct stat input;
  const bool isStandardInput = fstat(STDIN_FILENO, &input) == 0 && sameFile(input, pipe);
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | (isStandardInput ? O_NONBLOCK : 0));
  if (fd >= 0 && isStandardInput) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A name that became a pipe after it was looked at has been opened for
// writing too; it is exchanged for a descriptor that only reads the same
// pipe.  The open descriptor keeps the pipe's bytes while that happens, and
// lets the second open go through without waiting.
int readOnlyPipe(int fd, const char* path) {
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISFIFO(opened.st_mode) || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    return fd;
  }
  const int reader = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat now;
  const bool same = reader >= 0 && fstat(reader, &now) == 0 && sameFile(now, opened);
  close(fd);
  if (!same) {
    if (reader >= 0) close(reader);
    errno = EACCES;  // the name keeps changing under the open
    return -1;
  }
  fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  return reader;
}

void openFile(const Name& name) {
  // A zero byte would end the path early and open some other file.
  if (std::memchr(name.text, '\0', static_cast<std::size_t>(name.length)) != nullptr) {
    stopOpening(ErrorNumber::FileNotFound, name);
  }
  struct stat status;
  const bool exists = stat(name.text, &status) == 0;
  // A directory opens for reading without complaint; it is no data file.
  if (exists && S_ISDIR(status.st_mode)) stopOpening(ErrorNumber::AccessNotAllowed, name);
  int fd = exists && S_ISFIFO(status.st_mode) ? openPipeForReading(name.text, status)
                                              : openWithFallbacks(name.text, exists ? 0 : O_CREAT | O_EXCL);
  if (fd >= 0) fd = keepAboveStandardStreams(readOnlyPipe(fd, name.text));
  if (fd < 0) stopOpening(openErrorNumber(errno), name);
  if (isDirectoryDescriptor(fd)) {
    close(fd);
    stopOpening(ErrorNumber::AccessNotAllowed, name);
  }
  prepareFileSource(fd, name.view());
}

}  // namespace

void openDataFile(const DataFileName& field) {
  // What is on the screen so far stands before a file may be created.
  flushConsoleOutput();
  closeDataFile();
  Name name = trimmedName({field.data(), field.size()});
  if (name.length == 0) name = obtainName();
  std::string_view base;
  switch (deviceOf(name.view(), base)) {
    case Device::Console: {
      InputSource& keyboard = keyboardSource();
      setUnitName(keyboard, base);
      connected = &keyboard;
      return;
    }
    case Device::Unreadable:
      prepareFileSource(-1, base);  // no file and no memory: its first read stops
      return;
    case Device::None:
      openFile(name);
      return;
  }
}

void closeDataFile() {
  if (connected == nullptr) return;
  if (connected == &fileSource) {
    if (fileSource.fd >= 0) close(fileSource.fd);
    fileSource = InputSource{};
  } else {
    setUnitName(*connected, "CON");  // the console stays open
  }
  connected = nullptr;
}

InputSource& dataFileSource() {
  if (connected != nullptr) return *connected;
  // Reads happen only between opening and closing; one outside them fails.
  static InputSource unconnected;  // no file and no memory
  return unconnected;
}

void openDataFileFromMemoryForTesting(const unsigned char* bytes, std::size_t length,
                                      std::string_view unitName, std::size_t chunk) {
  closeDataFile();
  prepareFileSource(-1, unitName);
  fileSource.memory = bytes;
  fileSource.memoryLength = length;
  fileSource.memoryChunk = chunk;
}

void keepNameArguments(int count, char** values) {
  argumentCount = count;
  arguments = values;
}

void resetDataFileStateForTesting() {
  closeDataFile();
  nextNameArgument = 1;
}

}  // namespace vexlan
