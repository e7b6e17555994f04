// The lines every screen of the dialogue is built from, for the dialogue and
// the recording selection alike: runs of blank lines, and a choice question
// asked until its answer is one it accepts.  Console side.
//
//   writeBlankLines(2)                      -> two lines showing one blank each
//   askChoice("      same (1) or other (2) datafile", "12", answer)
//     on "x\n2\n" -> " ", the question, "x" read, " ", "input not correct",
//                    " ", the question, "2" read; returns '2'
#pragma once

#include <string_view>

namespace vexlan {

// Writes `count` blank lines (the one-character text " ").
void writeBlankLines(int count);

// Writes a blank line and `question`, then reads one typed line into
// `answer`; until its first character is one of `accepted` (compared byte
// for byte), writes a blank line and "input not correct" and asks again.
// Returns the accepted answer.
char askChoice(std::string_view question, std::string_view accepted, char& answer);

}  // namespace vexlan
