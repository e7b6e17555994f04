// Line input: how a source hands out its bytes, the keyboard's rules for
// typed lines, and the statements' beginning and end.
//
//   readLineText(s, out, 30) on "  data.txt\n" -> 10, "  data.txt"
//   any keyboard line "ab\x1a\n"              -> throws ReadingFault{EndOfFile}
//   a data file's last line "1 2" (no LF)    -> handed out as "1 2\n"
//
// A source hands out bytes from one buffer and refills it with one read
// request at a time.  A last line without a line end is given one, so every
// line a read sees ends in LF.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// The end-of-file character: a typed line that ends in it ends the input.
constexpr int kEndOfFileCharacter = 26;

// The last character of a line before its line end (LF or CR LF).
int lastCharacterOfLine(int previous, int beforePrevious) {
  return previous == '\r' ? beforePrevious : previous;
}

// One read request of `capacity` bytes into `into`; retried when a signal
// interrupts it.
long readRequest(InputSource& source, unsigned char* into) {
  if (source.memory != nullptr) {
    std::size_t count = source.memoryLength - source.memoryPosition;
    if (count > static_cast<std::size_t>(source.capacity)) count = static_cast<std::size_t>(source.capacity);
    if (source.memoryChunk != 0 && count > source.memoryChunk) count = source.memoryChunk;
    std::memcpy(into, source.memory + source.memoryPosition, count);
    source.memoryPosition += count;
    return static_cast<long>(count);
  }
  for (;;) {
    const ssize_t count = ::read(source.fd, into, static_cast<std::size_t>(source.capacity));
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

// A terminal hands over one typed line per request.
int refillFromTerminal(InputSource& source) {
  const long count = readRequest(source, source.buffer);
  if (count < 0) stopReading(source, ErrorNumber::NotOpenForReading);
  if (count == 0) stopReading(source, ErrorNumber::EndOfFile);
  int length = static_cast<int>(count);
  if (source.buffer[length - 1] != '\n') {
    if (length == source.capacity) stopReading(source, ErrorNumber::TerminalBufferOverflow);
    source.buffer[length++] = '\n';  // a line ended by the end of input
  }
  const int previous = length >= 2 ? source.buffer[length - 2] : -1;
  const int beforePrevious = length >= 3 ? source.buffer[length - 3] : -1;
  if (lastCharacterOfLine(previous, beforePrevious) == kEndOfFileCharacter) {
    stopReading(source, ErrorNumber::EndOfFile);
  }
  source.position = 1;
  source.validEnd = length;
  return source.buffer[0];
}

}  // namespace

void setUnitName(InputSource& source, std::string_view name) {
  const std::size_t length = name.size() < sizeof source.unitName ? name.size() : sizeof source.unitName;
  std::memcpy(source.unitName, name.data(), length);
  source.unitNameLength = static_cast<int>(length);
}

int keepKeyboardRule(InputSource& source, int character) {
  if (source.isTerminal) return character;  // checked when the line arrived
  if (character == '\n') {
    if (lastCharacterOfLine(source.previous, source.beforePrevious) == kEndOfFileCharacter) {
      stopReading(source, ErrorNumber::EndOfFile);
    }
    source.previous = source.beforePrevious = -1;
    source.atLineStart = true;
  } else {
    source.beforePrevious = source.previous;
    source.previous = character;
    source.atLineStart = false;
  }
  return character;
}

int refillSource(InputSource& source) {
  if (source.failsOnRead || (source.fd < 0 && source.memory == nullptr)) {
    stopReading(source, ErrorNumber::NotOpenForReading);
  }
  if (source.hooks != nullptr) source.hooks->beforeRequest();
  if (source.isKeyboard && source.isTerminal) return refillFromTerminal(source);
  // The data file's bytes are not followed one by one; whether its last
  // block ended a line is all its end needs to know.
  if (!source.isKeyboard && source.validEnd > 0) {
    source.atLineStart = source.buffer[source.validEnd - 1] == '\n';
  }
  source.position = source.validEnd = 0;
  long count = 0;
  switch (source.heldRead) {
    case HeldRead::None: count = readRequest(source, source.buffer); break;
    case HeldRead::End: count = 0; break;
    case HeldRead::Failure: count = -1; break;
  }
  source.heldRead = HeldRead::None;
  if (count < 0) stopReading(source, ErrorNumber::NotOpenForReading);
  if (count == 0) {
    if (source.atLineStart || source.endedWithoutLineFeed) stopReading(source, ErrorNumber::EndOfFile);
    // The last line had no line end: it ends here.
    source.endedWithoutLineFeed = true;
    if (source.isKeyboard) return keepKeyboardRule(source, kLineFeed);
    source.atLineStart = true;
    return kLineFeed;
  }
  source.validEnd = static_cast<int>(count);
  return nextSourceCharacter(source);
}

bool refillKeepingTail(InputSource& source) {
  if (source.isKeyboard || source.failsOnRead || (source.fd < 0 && source.memory == nullptr) ||
      source.heldRead != HeldRead::None) {
    return false;
  }
  const int tail = source.validEnd - source.position;
  if (tail > kRowCarryRoom) return false;
  // What the refill that reads after these bytes would note about its block.
  if (source.validEnd > 0) source.atLineStart = source.buffer[source.validEnd - 1] == '\n';
  std::memmove(source.buffer, source.buffer + source.position, static_cast<std::size_t>(tail));
  source.position = 0;
  source.validEnd = tail;
  const long count = readRequest(source, source.buffer + tail);
  if (count <= 0) {
    source.heldRead = count == 0 ? HeldRead::End : HeldRead::Failure;
    return false;
  }
  source.validEnd = tail + static_cast<int>(count);
  return true;
}

void beginReadStatement(InputSource& source) {
  if (source.hooks != nullptr) source.hooks->statementBegins();
}

void endReadStatement(InputSource& source, bool lineEndEndedValue) {
  if (!lineEndEndedValue) {
    while (nextSourceCharacter(source) != '\n') {
    }
  }
  if (source.isKeyboard) {
    if (source.isTerminal) source.position = source.validEnd;  // nothing typed carries over
    if (source.hooks != nullptr) source.hooks->statementEnded();
  }
}

void finishKeyboardLine(InputSource& source) {
  if (!source.isKeyboard || source.isTerminal) return;
  while (!source.atLineStart) nextSourceCharacter(source);
}

int readLineText(InputSource& source, char* out, int capacity) {
  int stored = 0;
  bool lineEnded = false;
  while (stored < capacity) {
    const int character = nextSourceCharacter(source);
    if (character == '\n') {
      lineEnded = true;
      break;
    }
    if (character == '\r') break;  // left for the end of the statement
    out[stored++] = static_cast<char>(character);
  }
  endReadStatement(source, lineEnded);
  return stored;
}

}  // namespace vexlan
