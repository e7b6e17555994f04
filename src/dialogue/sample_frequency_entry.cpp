// The sample-frequency question and its range check.
#include <string_view>

#include "analysis/analysis.h"
#include "dialogue/dialogue.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

constexpr std::string_view kReenterQuestion = "      re-enter sample frequency (1) or exit (2)";

}  // namespace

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
    writeBlankLines(1);
    writeTextLine(kReenterQuestion);
    readAnswer(answer);
    while (answer != '1') {
      if (answer == '2') return false;
      writeBlankLines(1);
      writeTextLine("input not correct");
      writeBlankLines(1);
      writeTextLine(kReenterQuestion);
      readAnswer(answer);
    }
  }
}

}  // namespace vexlan
