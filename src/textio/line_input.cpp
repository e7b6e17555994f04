// Line input: the keyboard source, the data-file source, and the typed
// answers and names.
//
//   readAnswer on "12\n"          -> answer '1', the whole line consumed
//   readAnswer on "\n"            -> answer ' '
//   readName on "  data.txt\n"    -> "  data.txt" and 20 blanks
//   any keyboard line "ab\x1a\n"  -> stops: F6501 end of file encountered
//
// A source hands out bytes from one buffer and refills it with one read
// request at a time.  A last line without a line end is given one, so every
// line a read sees ends in LF.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "console/testing_hooks.h"
#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// The end-of-file character: a typed line that ends in it ends the input.
constexpr int kEndOfFileCharacter = 26;

// One byte more than a request, for the LF a terminal line may lack.
unsigned char keyboardBuffer[kKeyboardBufferSize + 1];
InputSource keyboard;

void prepareKeyboard() {
  keyboard = InputSource{};
  keyboard.buffer = keyboardBuffer;
  keyboard.capacity = kKeyboardBufferSize;
  keyboard.fd = consoleInputFd();
  keyboard.isKeyboard = true;
  keyboard.isTerminal = consoleInputIsTerminal();
  setUnitName(keyboard, "CON");
}

bool keyboardPrepared = false;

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

InputSource& keyboardSource() {
  if (!keyboardPrepared) {
    prepareKeyboard();
    keyboardPrepared = true;
  }
  return keyboard;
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
  // Whatever the program has written stands before the user is asked.
  if (source.isKeyboard) flushConsoleOutput();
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
  if (source.isKeyboard && consoleSharesLineState()) endPendingLine();
}

void endReadStatement(InputSource& source, bool lineEndEndedValue) {
  if (!lineEndEndedValue) {
    while (nextSourceCharacter(source) != '\n') {
    }
  }
  if (source.isKeyboard) {
    if (source.isTerminal) source.position = source.validEnd;  // nothing typed carries over
    if (consoleSharesLineState()) clearPendingLine();
  }
}

void finishKeyboardLine(InputSource& source) {
  if (!source.isKeyboard || source.isTerminal) return;
  while (!source.atLineStart) nextSourceCharacter(source);
}

namespace {

// Stores the typed characters of one line into `field` up to its length or
// the line's end, pads it with blanks and ends the statement.
void readField(char* field, int length) {
  InputSource& source = keyboardSource();
  readOrStop(source, [&] {
    beginReadStatement(source);
    int stored = 0;
    bool lineEnded = false;
    while (stored < length) {
      const int character = nextSourceCharacter(source);
      if (character == '\n') {
        lineEnded = true;
        break;
      }
      if (character == '\r') break;  // left for the end of the statement
      field[stored++] = static_cast<char>(character);
    }
    std::memset(field + stored, ' ', static_cast<std::size_t>(length - stored));
    endReadStatement(source, lineEnded);
  });
}

}  // namespace

void readAnswer(char& answer) { readField(&answer, 1); }

void readName(DataFileName& name) { readField(name.data(), kDataFileNameLength); }

int readPromptedLine(char* out, int capacity) {
  InputSource& source = keyboardSource();
  return readOrStop(source, [&] {
    int stored = 0;
    bool lineEnded = false;
    while (stored < capacity) {
      const int character = nextSourceCharacter(source);
      if (character == '\n') {
        lineEnded = true;
        break;
      }
      if (character == '\r') break;
      out[stored++] = static_cast<char>(character);
    }
    endReadStatement(source, lineEnded);
    return stored;
  });
}

void setKeyboardMemoryForTesting(const unsigned char* bytes, std::size_t length) {
  InputSource& source = keyboardSource();
  source.memory = bytes;
  source.memoryLength = length;
  source.memoryPosition = 0;
  source.isTerminal = false;
}

void resetInputStateForTesting() {
  prepareKeyboard();
  keyboardPrepared = true;
}

}  // namespace vexlan
