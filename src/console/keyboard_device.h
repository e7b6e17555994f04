// The keyboard as a device of the core's input sources (console side): the
// rules of typed lines, which src/textio leaves to the source's device.
//
//   any keyboard line "ab\x1a\n"          -> stops: F6501 end of file encountered
//   on a terminal "1 2\n", one value read -> the "2" is dropped with its line
//   on a terminal 132 bytes without LF    -> stops: F6407 terminal buffer overflow
#pragma once

#include "textio/textio.h"

namespace vexlan {

// Bytes of one keyboard read request; a typed line and its line end must fit.
inline constexpr int kKeyboardBufferSize = 132;

// Makes `source` (the console's one keyboard) follow the keyboard's rules:
// on a terminal one typed line per request, else a stream of bytes read as
// a data file's; either way the console's output is flushed before each
// request and the end-of-file character ends the input.
void useKeyboardRules(InputSource& source, bool terminal);

}  // namespace vexlan
