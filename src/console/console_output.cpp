// Console output: records, their carriage control and the late line break.
//
//   writeTextLine("a"); writeTextLine("b");   -> "a" "\r\nb"
//   writeRecord("0text") after a line         -> "\r\n\r\ntext"
//   writeTextLine(79 characters)              -> those 79, then an empty line
//
// A record's first character says what comes before its text; a blank adds
// CR LF only when a line is pending.  The break that ends the last line is
// written by the program's end.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "console/testing_hooks.h"
#include "console/console_internal.h"
#include "support/support.h"

namespace vexlan {
namespace {

int inputFd = STDIN_FILENO;
int outputFd = STDOUT_FILENO;
int errorFd = STDERR_FILENO;
bool inputIsTerminal = false;
// Standard input and output are both terminals: the echo of a typed line's
// Enter ends the line on the screen, so reads and writes share linePending.
bool sharedLineState = false;
bool linePending = false;

// A standard stream that is closed at start is filled with /dev/null, opened
// so that it still cannot be used in its own direction: writes to it fail as
// before, and the data file can never be opened as standard output.
void fillClosedStandardStream(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int filler = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  if (filler >= 0 && filler != fd) close(filler);
}

// The control sequence a record's first character stands for.
std::string_view carriageControl(char first) {
  switch (first) {
    case '0': return linePending ? std::string_view("\r\n\r\n") : std::string_view("\r\n");
    case '1': return "\r\n\f\b \r";
    case '+': return "\r";
    default: return linePending ? std::string_view("\r\n") : std::string_view();
  }
}

}  // namespace

void startConsole(int count, char** values) {
  fillClosedStandardStream(STDIN_FILENO);
  fillClosedStandardStream(STDOUT_FILENO);
  fillClosedStandardStream(STDERR_FILENO);
  // A reader that went away or a file-size limit must not end the program by
  // a signal: the write fails, and the failure rules decide.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  inputIsTerminal = isatty(STDIN_FILENO) == 1;
  sharedLineState = inputIsTerminal && isatty(STDOUT_FILENO) == 1;
  keepNameArguments(count, values);
}

namespace {

// The records written since the last keyboard read, collected so that they
// go out in one write: the screens reach the console all at once, in the
// same bytes and order as record by record.  They are written before every
// keyboard read, before any message on standard error, before a data file
// is opened (which may create it) and at the program's end, so that nothing
// a user or another program can see happens in between.
char collected[4096];
std::size_t collectedLength = 0;

// Writes bytes at once, with the write-failure rules of every console write.
void writeNow(std::string_view bytes) {
  if (writeAll(outputFd, bytes)) return;
  // The program's end after a stop writes its last line break here; a
  // failure then adds no second message.
  if (stopUnderWay()) return;
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
    stopWithError(ErrorNumber::NoSpaceLeft, Statement::Write, "CON");
  } else if (errno == EBADF || errno == EACCES || errno == EPERM) {
    // Standard output open for reading only, or closed altogether.
    stopWithError(ErrorNumber::FileReadOnly, Statement::Write, "CON");
  }
  // Any other failure (a reader that went away) is not reported.
}

}  // namespace

void writeConsoleBytes(std::string_view bytes) {
  if (bytes.empty()) return;  // an empty control sequence may have no data at all
  if (bytes.size() > sizeof collected - collectedLength) {
    flushConsoleOutput();
    if (bytes.size() > sizeof collected) {
      writeNow(bytes);
      return;
    }
  }
  std::memcpy(collected + collectedLength, bytes.data(), bytes.size());
  collectedLength += bytes.size();
}

void flushConsoleOutput() {
  if (collectedLength == 0) return;
  // Emptied first: a failing write stops the program, and the stop writes
  // what is collected before its message.
  const std::size_t length = collectedLength;
  collectedLength = 0;
  writeNow({collected, length});
}

// A message that cannot be written is given up, even on a full pipe: the
// stop it belongs to goes on regardless.
void writeErrorBytes(std::string_view bytes) { writeAll(errorFd, bytes, WhenFull::GiveUp); }

void writeRecord(std::string_view record) {
  if (record.empty()) return;
  writeConsoleBytes(carriageControl(record.front()));
  writeConsoleBytes(record.substr(1));
  linePending = true;
}

void writeTextLine(std::string_view text) {
  char record[1 + kLineWidth];
  record[0] = ' ';
  if (text.size() < static_cast<std::size_t>(kLineWidth)) {
    std::memcpy(record + 1, text.data(), text.size());
    writeRecord({record, 1 + text.size()});
    return;
  }
  // Pieces of kLineWidth characters, then what is left, which may be nothing.
  for (;;) {
    const std::size_t piece = text.size() < static_cast<std::size_t>(kLineWidth)
                                  ? text.size()
                                  : static_cast<std::size_t>(kLineWidth);
    std::memcpy(record + 1, text.data(), piece);
    writeRecord({record, 1 + piece});
    if (piece < static_cast<std::size_t>(kLineWidth)) return;
    text.remove_prefix(piece);
  }
}

void writeLabelledNumber(std::string_view label, float value) {
  const FixedField field = formatFixed(value, 5, 2);
  char record[128];
  const std::size_t labelLength = label.size() < sizeof record - 5 ? label.size() : sizeof record - 5;
  std::memcpy(record, label.data(), labelLength);
  std::memcpy(record + labelLength, field.text, 5);
  writeRecord({record, labelLength + 5});
}

void endPendingLine() {
  if (linePending) writeConsoleBytes("\r\n");
}

void clearPendingLine() { linePending = false; }

void notePendingLine() { linePending = true; }

void discardUnreadTypedInput() {
  if (inputIsTerminal) tcflush(inputFd, TCIFLUSH);
}

int consoleInputFd() { return inputFd; }
bool consoleInputIsTerminal() { return inputIsTerminal; }
bool consoleSharesLineState() { return sharedLineState; }

void setConsoleFdsForTesting(int input, int output, int error, bool shared) {
  inputFd = input;
  outputFd = output;
  errorFd = error;
  inputIsTerminal = shared;
  sharedLineState = shared;
}

void resetConsoleForTesting() {
  resetDataFileStateForTesting();
  resetInputStateForTesting();
  resetStopStateForTesting();
  linePending = false;
  collectedLength = 0;
}

}  // namespace vexlan
