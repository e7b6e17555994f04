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
#include "console/testing_hooks.h"

namespace vexlan {
namespace {

// Whatever the program has written stands before the user is asked; on a
// shared terminal the answer is typed below its prompt, and the typed line
// end ends the line on the screen.
void flushBeforeRequest() { flushConsoleOutput(); }
void endLineBeforeAnswer() {
  if (consoleSharesLineState()) endPendingLine();
}
void noteTypedLineEnd() {
  if (consoleSharesLineState()) clearPendingLine();
}
constexpr KeyboardHooks kConsoleHooks = {flushBeforeRequest, endLineBeforeAnswer, noteTypedLineEnd};

// One byte more than a request, for the LF a terminal line may lack.
unsigned char keyboardBuffer[kKeyboardBufferSize + 1];
InputSource keyboard;
bool keyboardPrepared = false;

void prepareKeyboard() {
  keyboard = InputSource{};
  keyboard.buffer = keyboardBuffer;
  keyboard.capacity = kKeyboardBufferSize;
  keyboard.fd = consoleInputFd();
  keyboard.hooks = &kConsoleHooks;
  keyboard.isKeyboard = true;
  keyboard.isTerminal = consoleInputIsTerminal();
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
  source.isTerminal = false;
}

void resetInputStateForTesting() {
  prepareKeyboard();
  keyboardPrepared = true;
}

}  // namespace vexlan
