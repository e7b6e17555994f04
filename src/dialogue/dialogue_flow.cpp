#include "dialogue/dialogue.h"
#include "textio/textio.h"
namespace vexlan {
void writeBlankLines(int count) {
  for (int i = 0; i < count; ++i) writeTextLine(" ");
}
int runDialogue() { return 0; }  // placeholder until the dialogue lands
}  // namespace vexlan
