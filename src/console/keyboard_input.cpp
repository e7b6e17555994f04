// Keyboard input: the console's keyboard source, the typed answers, names
// and numbers, and the data file's rows as the console reads them.
//
//   readAnswer on "12\n"          -> answer '1', the whole line consumed
//   readAnswer on "\n"            -> answer ' '
//   readName on "  data.txt\n"    -> "  data.txt" and 20 blanks
//   any keyboard line "ab\x1a\n"  -> stops: F6501 end of file encountered
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console_internal.h"
#include "console/keyboard_device.h"
#include "console/testing_hooks.h"

namespace vexlan {
namespace {

// The end-of-file character: a typed line that ends in it ends the input.
constexpr int kEndOfFileCharacter = 26;

// Whatever the program has written stands before the user is asked; on a
// shared terminal the answer is typed below its prompt, and the typed line
// end ends the line on the screen.
void flushBeforeRequest(InputSource&) { flushConsoleOutput(); }
void endLineBeforeAnswer(InputSource&) {
  if (consoleSharesLineState()) endPendingLine();
}
void noteTypedLineEnd(InputSource&) {
  if (consoleSharesLineState()) clearPendingLine();
}

// The last two bytes of the current line handed out, for the end-of-file
// character rule off a terminal.
int previous = -1;
int beforePrevious = -1;

// The last character of a line before its line end (LF or CR LF).
int lastCharacterOfLine(int last, int beforeLast) { return last == '\r' ? beforeLast : last; }

[[noreturn]] void stopAtEndOfInput() { throw ReadingFault{ErrorNumber::EndOfFile}; }

// Off a terminal each byte is followed: a line that ends in the end-of-file
// character ends the input at its line end.
int followTypedByte(InputSource& source, int character) {
  if (character == '\n') {
    if (lastCharacterOfLine(previous, beforePrevious) == kEndOfFileCharacter) stopAtEndOfInput();
    previous = beforePrevious = -1;
    source.atLineStart = true;
  } else {
    beforePrevious = previous;
    previous = character;
    source.atLineStart = false;
  }
  return character;
}

// A terminal hands over one typed line per request, checked as it arrives.
int handOverTerminalByte(InputSource&, int character) { return character; }

int refillFromTerminal(InputSource& source) {
  const long count = readSourceRequest(source, source.buffer);
  if (count < 0) throw ReadingFault{ErrorNumber::NotOpenForReading};
  if (count == 0) stopAtEndOfInput();
  int length = static_cast<int>(count);
  if (source.buffer[length - 1] != '\n') {
    if (length == source.capacity) throw ReadingFault{ErrorNumber::TerminalBufferOverflow};
    source.buffer[length++] = '\n';  // a line ended by the end of input
  }
  const int last = length >= 2 ? source.buffer[length - 2] : -1;
  const int beforeLast = length >= 3 ? source.buffer[length - 3] : -1;
  if (lastCharacterOfLine(last, beforeLast) == kEndOfFileCharacter) stopAtEndOfInput();
  source.position = 1;
  source.validEnd = length;
  return source.buffer[0];
}

void endTerminalStatement(InputSource& source) {
  source.position = source.validEnd;  // nothing typed carries over
  noteTypedLineEnd(source);
}

constexpr SourceDevice kTypedLineDevice = {followTypedByte, flushBeforeRequest, nullptr,
                                           endLineBeforeAnswer, noteTypedLineEnd, true};
constexpr SourceDevice kTerminalDevice = {handOverTerminalByte, flushBeforeRequest, refillFromTerminal,
                                          endLineBeforeAnswer, endTerminalStatement, false};

// One byte more than a request, for the LF a terminal line may lack.
unsigned char keyboardBuffer[kKeyboardBufferSize + 1];
InputSource keyboard;
bool keyboardPrepared = false;

void prepareKeyboard() {
  keyboard = InputSource{};
  previous = beforePrevious = -1;
  keyboard.buffer = keyboardBuffer;
  keyboard.capacity = kKeyboardBufferSize;
  keyboard.fd = consoleInputFd();
  useKeyboardRules(keyboard, consoleInputIsTerminal());
  setUnitName(keyboard, "CON");
}

// Stores the typed characters of one line into `field` up to its length or
// the line's end, pads it with blanks and ends the statement.
void readField(char* field, int length) {
  InputSource& source = keyboardSource();
  readOrStop(source, [&] {
    beginReadStatement(source);
    const int stored = readLineText(source, field, length);
    std::memset(field + stored, ' ', static_cast<std::size_t>(length - stored));
  });
}

}  // namespace

void useKeyboardRules(InputSource& source, bool terminal) {
  source.device = terminal ? &kTerminalDevice : &kTypedLineDevice;
}

InputSource& keyboardSource() {
  if (!keyboardPrepared) {
    prepareKeyboard();
    keyboardPrepared = true;
  }
  return keyboard;
}

void readAnswer(char& answer) { readField(&answer, 1); }

void readName(DataFileName& name) { readField(name.data(), kDataFileNameLength); }

int readPromptedLine(char* out, int capacity) {
  InputSource& source = keyboardSource();
  return readOrStop(source, [&] { return readLineText(source, out, capacity); });
}

void readRealValue(float& target) {
  InputSource& source = keyboardSource();
  float* const targets[] = {&target};
  readOrStop(source, [&] { readRealValues(source, targets, 1); });
}

void readIntegerValue(std::int32_t& target) {
  InputSource& source = keyboardSource();
  readOrStop(source, [&] { readIntegerStatement(source, target); });
}

void readRowPair(float& first, float& second) {
  InputSource& source = dataFileSource();
  readOrStop(source, [&] { readRowPair(source, first, second); });
}

void setKeyboardMemoryForTesting(const unsigned char* bytes, std::size_t length) {
  InputSource& source = keyboardSource();
  source.memory = bytes;
  source.memoryLength = length;
  source.memoryPosition = 0;
  useKeyboardRules(source, false);
}

void setKeyboardTerminalForTesting(bool terminal) { useKeyboardRules(keyboardSource(), terminal); }

void resetInputStateForTesting() {
  prepareKeyboard();
  keyboardPrepared = true;
}

}  // namespace vexlan
