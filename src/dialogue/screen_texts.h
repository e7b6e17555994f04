// The fixed screens of the dialogue as tables, one entry per line or per run
// of blank lines; shared by the files of src/dialogue only (console side).
//
//   mainMenuScreen()  -> {14 blanks}, "VEXLAN options:", {2 blanks}, ...
//   helpPage(2)[0]    -> {3 blanks}
//   writeScreen(helpPage(3)) writes page 3 up to its pause line
//   screenText(helpPage(1)[12]) -> "further reading: docs/method.md" in the
//                                  build folder, the installed path once
//                                  installed
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vexlan {

// One entry of a screen: `blankLines` blank lines when it is above zero,
// else one line: `text`, or the text `where()` gives when it is set (a
// line that depends on where the program runs).
struct ScreenLine {
  int blankLines = 0;
  std::string_view text;
  std::string_view (*where)() = nullptr;
};

// The text a line entry shows.
std::string_view screenText(const ScreenLine& entry);

// Number of help pages, each closed by its own pause.
inline constexpr int kHelpPageCount = 3;

// The menu screen up to the read of its answer.
std::span<const ScreenLine> mainMenuScreen();
// Help page 1 to kHelpPageCount, up to its pause line.
std::span<const ScreenLine> helpPage(int page);

// Writes the entries in order, blank-line runs through writeBlankLines.
void writeScreen(std::span<const ScreenLine> screen);

// The description of the method where this program finds it: the installed
// copy for an installed program, else "docs/method.md" of the source tree.
std::string_view methodDocumentPath();

// `lead` followed by `path`, built in `line`; the path alone when both do
// not fit in `width` characters, `fallback` when the path alone does not
// either (or `line` is too short).
std::string_view lineNamingDocument(std::string_view lead, std::string_view path, std::size_t width,
                                    std::string_view fallback, std::span<char> line);

}  // namespace vexlan
