// The menu screen, the help pages and the pause that closes each page.
#include "dialogue/dialogue.h"
#include "dialogue/screen_lines.h"
#include "dialogue/screen_texts.h"
#include "console/console.h"

namespace vexlan {
namespace {

// Blank lines that follow every menu answer, before anything else is shown.
constexpr int kBlankLinesAfterMenuAnswer = 25;

}  // namespace

char showMainMenu(char& answer) {
  writeScreen(mainMenuScreen());
  readAnswer(answer);
  writeBlankLines(kBlankLinesAfterMenuAnswer);
  return answer;
}

void showHelpPages(char& answer) {
  for (int page = 1; page <= kHelpPageCount; ++page) {
    writeScreen(helpPage(page));
    waitForEnter(answer);
  }
}

void waitForEnter(char& answer) {
  writeTextLine("                        press ENTER to continue ...");
  readAnswer(answer);
}

}  // namespace vexlan
