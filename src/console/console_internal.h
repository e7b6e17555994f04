// Names the files of src/console share among themselves; the dialogue and
// the program include console/console.h only.
//
//   InputSource& s = keyboardSource();   // standard input, unit "CON"
//   writeRecord("0text") after a line    -> "\r\n\r\ntext" collected
//   readOrStop(s, [&] { ... })           -> a fault stops the program
#pragma once

#include <string_view>

#include "console/console.h"
#include "textio/textio.h"

namespace vexlan {

// The console's keyboard source (standard input, unit name "CON").
InputSource& keyboardSource();

// Writes one record: its first character is the carriage control.
void writeRecord(std::string_view record);
// Writes bytes to standard output as they stand (no record, no line state),
// with the write-failure rules of every console write.  The bytes are
// collected and go out with flushConsoleOutput.
void writeConsoleBytes(std::string_view bytes);
// Writes what writeConsoleBytes has collected.  Called before every keyboard
// read, before a message on standard error, before a data file is opened
// and at the program's end.
void flushConsoleOutput();
// Writes bytes to standard error; failures are ignored.
void writeErrorBytes(std::string_view bytes);
// Standard input's descriptor, and whether it is a terminal.
int consoleInputFd();
bool consoleInputIsTerminal();
// Whether typed lines and output share the line state (both terminals).
bool consoleSharesLineState();
// The end of a typed line has ended the line on the screen.
void clearPendingLine();
// A prompt's text stands on the screen without its line break (the
// blank-name prompt, whose answer is typed on its line).
void notePendingLine();
// Drops what was typed on a terminal and not yet read, so that the rest of
// a line the program stopped on never reaches the shell; nothing else is
// touched (a pipe's or a file's bytes stay where they are).
void discardUnreadTypedInput();
// Keeps the program's arguments for the data-file opening, their only
// reader: each one stands in for one blank data-file name.
void keepNameArguments(int argumentCount, char** arguments);

// Reads one keyboard line for the blank-name prompt: at most `capacity`
// characters up to its CR or LF, the rest of the line dropped; returns the
// number of characters stored.  The answer is typed on the prompt's line, so
// no pending line is ended first.
int readPromptedLine(char* out, int capacity);

// The console's way to run a read of `source`: a fault ends the program
// through stopWithError, naming the source's unit, as a stop at the spot
// would.  The stop comes after the handler, so that no exception is left
// alive when the process ends.
template <typename Read>
auto readOrStop(InputSource& source, Read read) {
  ErrorNumber number = kNoError;
  try {
    return read();
  } catch (const ReadingFault& fault) {
    number = fault.number;
  }
  stopWithError(number, Statement::Read, source.name());
}

// True from the moment a stop begins: a failure met while the program ends
// then adds no second message.
bool stopUnderWay();


}  // namespace vexlan
