// Hooks that let the tests, fuzz targets and benchmarks drive the console
// (this is the console side) and the data file in process: memory in place
// of standard input and the data file, memory files in place of standard
// output and error, and a program end that throws back to the caller
// instead of ending the process.
// The program itself never calls them.
//
//   setProgramEndHookForTesting([](int status) { throw Ended{status}; });
//   setKeyboardMemoryForTesting(bytes, length);   // readAnswer reads `bytes`
//   resetConsoleForTesting();                      // as at program start
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"

namespace vexlan {

// Where the console reads and writes (standard streams by default).
void setConsoleFdsForTesting(int input, int output, int error, bool shared);
// Called instead of exiting the process, e.g. to throw back to a test.
using ProgramEndHook = void (*)(int status);
void setProgramEndHookForTesting(ProgramEndHook hook);
// Puts all console and input state back to the state at program start.
void resetConsoleForTesting();
// The parts of that reset each file of the module owns.
void resetStopStateForTesting();
void resetInputStateForTesting();
void resetDataFileStateForTesting();
// The number of the last input/output stop (kNoError when none).
ErrorNumber lastStopNumberForTesting();
// Connects kDataFileUnit to bytes in memory, under `unitName`; with a
// `chunk`, each read gives at most that many bytes, as a pipe may.
void openDataFileFromMemoryForTesting(const unsigned char* bytes, std::size_t length,
                                      std::string_view unitName, std::size_t chunk = 0);
// Makes the keyboard read `bytes` instead of standard input (not a terminal).
void setKeyboardMemoryForTesting(const unsigned char* bytes, std::size_t length);
// Makes the keyboard follow the rules of a terminal (one request per typed
// line) or of a pipe, whatever it reads from.
void setKeyboardTerminalForTesting(bool terminal);

}  // namespace vexlan
