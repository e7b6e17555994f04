// The sample-frequency question and its range check.
#include "analysis/analysis.h"
#include "dialogue/dialogue.h"
#include "dialogue/screen_lines.h"
#include "console/console.h"

namespace vexlan {

// Loops until a typed frequency passes the range check (true) or the user chooses to exit (false).
bool enterSampleFrequency(float& sampleFrequency, char& answer) {
  for (;;) {
    writeBlankLines(1);
    writeTextLine("      sample frequency (Hz)");
    readRealValue(sampleFrequency);
    if (isAcceptedSampleFrequency(sampleFrequency)) return true;
    writeBlankLines(1);
    writeTextLine("sample frequency < 100 Hz or > 2 kHz not allowed");
    if (askChoice("      re-enter sample frequency (1) or exit (2)", "12", answer) == '2') {
      // sampleFrequency still holds the refused value; on false runState goes to the exit and does
      // not use it.
      return false;
    }
  }
}

}  // namespace vexlan
