// The texts of the menu and the help pages.  Every line fits the 51
// characters of the rule.
#include "dialogue/screen_texts.h"

#include <array>

#include "dialogue/screen_lines.h"
#include "console/console.h"

namespace vexlan {
namespace {

// Holds the menu and the help pages as constexpr tables and writes them entry by entry.
// writeScreen takes a table from mainMenuScreen or helpPage and sends each entry out as a run of
// blanks or as one text. The further-reading line of page 1 is worked out only when it is written,
// since its path depends on where the program runs.
constexpr ScreenLine blanks(int count) { return {count, {}}; }
// Keeps only a view, so the text must outlive the table, as literals and kTitleLine do.
constexpr ScreenLine line(std::string_view text) { return {0, text}; }

// The rule sets the width of the help column.
constexpr std::string_view kRule = "---------------------------------------------------";

// The title line of help page 1: the name and version on the left, the year
// and the maker on the right, filling the column.
constexpr std::string_view kTitleName = "VEXLAN version " VEXLAN_VERSION;
constexpr std::string_view kTitleMaker = "(c) 2026 by the VEXLAN project";
// The + 1 keeps a blank between the two parts: 51 - 30 - 1 leaves 20 characters for the name, 5 of
// them for the version number.
static_assert(kTitleName.size() + 1 + kTitleMaker.size() <= kRule.size(),
              "the version number no longer fits the title line of help page 1");
constexpr auto kTitleLine = [] {
  std::array<char, kRule.size()> title{};
  title.fill(' ');
  for (std::size_t i = 0; i < kTitleName.size(); ++i) title[i] = kTitleName[i];
  const std::size_t makerStart = title.size() - kTitleMaker.size();
  for (std::size_t i = 0; i < kTitleMaker.size(); ++i) title[makerStart + i] = kTitleMaker[i];
  return title;
}();

// The further-reading line names the method description where it is.
std::string_view furtherReadingLine() {
  // Static because the returned view points into it. With the lead's 17 characters, a path of 31
  // gives a line of 48; a path of 42 would make 59, so it stands alone; a path above 51 gives way
  // to the fallback.
  static std::array<char, kRule.size()> line;
  return lineNamingDocument("further reading: ", methodDocumentPath(), kRule.size(),
                            "further reading: method.md, VEXLAN documentation", line);
}

// The digits are only text here: dispatchMenuAnswer decides what each one does, so both must
// change together.
constexpr std::array kMainMenu{
    blanks(14),
    line("VEXLAN options:"),
    blanks(2),
    line("      continue                (1)"),
    line("      some info and help      (2)"),
    line("      exit                    (3)"),
    blanks(6),
};

// The entry that names furtherReadingLine shows that function's result, not the text beside it.
constexpr std::array kHelpPage1{
    blanks(1),
    line(kRule),
    line({kTitleLine.data(), kTitleLine.size()}),
    blanks(1),
    line("program to calculate vexlan coefficient cc from VEP"),
    blanks(1),
    line("VEXLAN project (2026): the vexlan coefficient from"),
    line("              VEP, in the notes on the method"),
    blanks(1),
    line("further aspects of the method are set out in the"),
    line("notes on the method that come with the program"),
    blanks(1),
    ScreenLine{0, "further reading: docs/method.md", furtherReadingLine},
    blanks(1),
    line("e-mail: vexlan@example.org"),
    line(kRule),
    line("calculations are performed on ASCII data-files with"),
    line("two columns; these columns represent simultaneously"),
    line("recorded signals from the right and left hemisphere"),
    line(kRule),
    blanks(1),
};

// The width of these lines is kept by hand; the static_assert guards only the title line.
constexpr std::array kHelpPage2{
    blanks(3),
    line(kRule),
    line("active electrodes should be positioned at 03 and 04"),
    blanks(1),
    line("reference electrode should be at Fz (especially for"),
    line("flash VEP, Fp must be avoided)"),
    blanks(1),
    line("in young children, flash VEP can be used; for older"),
    line("children and adults, pattern onset VEP is preferred"),
    blanks(1),
    line("recording has to start at, or before, the stimulus;"),
    line("it must continue at least 300 ms after the stimulus"),
    blanks(1),
    line("the stimulus must be administered  monocularly, and"),
    line("recordings must be made both during the stimulation"),
    line("of OD and during the stimulation of OS"),
    blanks(1),
    line("at least two recordings should be performed in both"),
    line("eyes; the vexlan coefficient can be calculated four"),
    line("times from these recordings (reproducibility check)"),
    line(kRule),
    blanks(1),
};

constexpr std::array kHelpPage3{
    blanks(3),
    line(kRule),
    line("some additional data-file details:"),
    blanks(1),
    line("1) all filenames must be in 8+3 (16-bit DOS) format"),
    blanks(1),
    line("2) data-files and program file (vexlan.exe) must be"),
    line("   in the same directory (or a path must be added)"),
    blanks(1),
    line("3) in the data-file, empty lines are not allowed in"),
    line("   the beginning of the file or in between the rows"),
    blanks(1),
    line("4) headings above the columns are not allowed; text"),
    line("   (patient, stimulus and recording information) is"),
    line("   permitted at the file bottom, below the last row"),
    blanks(1),
    line("5) all numbers must have decimal point, NOT decimal"),
    line("   comma (integers are allowed)"),
    blanks(1),
    line("6) space, tab or comma (csv-format) may be used for"),
    line("   separation of the columns"),
    line(kRule),
    blanks(1),
};

// Spans let pages of different lengths share one array. Raising kHelpPageCount without adding a
// page here still compiles and leaves an empty page; lowering it does not compile.
constexpr std::array<std::span<const ScreenLine>, kHelpPageCount> kHelpPages{
    kHelpPage1, kHelpPage2, kHelpPage3};

}  // namespace

std::span<const ScreenLine> mainMenuScreen() { return kMainMenu; }

// Pages count from 1, so page 2 is index 1; the caller keeps `page` within 1 to kHelpPageCount, as
// the loop in showHelpPages does.
std::span<const ScreenLine> helpPage(int page) {
  return kHelpPages[static_cast<std::size_t>(page - 1)];
}

std::string_view screenText(const ScreenLine& entry) { return entry.where ? entry.where() : entry.text; }

void writeScreen(std::span<const ScreenLine> screen) {
  for (const ScreenLine& entry : screen) {
    // A count above zero wins over any text; blanks(0) would take the other branch and write one
    // empty text line.
    if (entry.blankLines > 0) {
      writeBlankLines(entry.blankLines);
    } else {
      writeTextLine(screenText(entry));
    }
  }
}

}  // namespace vexlan
