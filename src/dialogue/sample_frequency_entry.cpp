// The sample-frequency question and its range check.
#include "analysis/analysis.h"
#include "dialogue/dialogue.h"
#include "dialogue/screen_lines.h"
#include "textio/textio.h"

namespace vexlan {

bool enterSampleFrequency(float& sampleFrequency, char& answer) {
  for (;;) {
    writeBlankLines(1);
    writeTextLine("      sample frequency (Hz)");
    readRealValue(sampleFrequency);
    // The stored binary32 value is checked: 2000.00001 is stored as 2000.0
    // and passes, 2000.0001 does not.
    if (sampleFrequency >= kMinSampleFrequency && sampleFrequency <= kMaxSampleFrequency) {
      return true;
    }
    writeBlankLines(1);
    writeTextLine("sample frequency < 100 Hz or > 2 kHz not allowed");
    if (askChoice("      re-enter sample frequency (1) or exit (2)", "12", answer) == '2') {
      return false;
    }
  }
}

}  // namespace vexlan
