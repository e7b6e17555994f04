// The fixed screens of the dialogue as tables, one entry per line or per run
// of blank lines; shared by the files of src/dialogue only.
//
//   mainMenuScreen()  -> {14 blanks}, "VEXLAN options:", {2 blanks}, ...
//   helpPage(2)[0]    -> {3 blanks}
//   writeScreen(helpPage(3)) writes page 3 up to its pause line
#pragma once

#include <span>
#include <string_view>

namespace vexlan {

// One entry of a screen: `blankLines` blank lines when it is above zero,
// else the one line `text`.
struct ScreenLine {
  int blankLines = 0;
  std::string_view text;
};

// Number of help pages, each closed by its own pause.
inline constexpr int kHelpPageCount = 3;

// The menu screen up to the read of its answer.
std::span<const ScreenLine> mainMenuScreen();
// Help page 1 to kHelpPageCount, up to its pause line.
std::span<const ScreenLine> helpPage(int page);

// Writes the entries in order, blank-line runs through writeBlankLines.
void writeScreen(std::span<const ScreenLine> screen);

}  // namespace vexlan
