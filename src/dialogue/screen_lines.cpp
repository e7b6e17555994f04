// Blank lines and choice questions.
#include "dialogue/screen_lines.h"

#include "console/console.h"

namespace vexlan {

// Puts blank lines and repeated questions on the console, all through writeTextLine.
void writeBlankLines(int count) {
  for (int i = 0; i < count; ++i) writeTextLine(" ");
}

// Each retry overwrites `answer`; an empty `accepted` would refuse every answer.
char askChoice(std::string_view question, std::string_view accepted, char& answer) {
  for (;;) {
    writeBlankLines(1);
    writeTextLine(question);
    readAnswer(answer);
    if (accepted.find(answer) != std::string_view::npos) return answer;
    writeBlankLines(1);
    writeTextLine("input not correct");
  }
}

}  // namespace vexlan
