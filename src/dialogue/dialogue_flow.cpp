// The dialogue's state machine: one program run from the first menu to the
// closing screen, with the loop of calculations in between.
#include <cstdint>

#include "analysis/analysis.h"
#include "dialogue/dialogue.h"
#include "dialogue/screen_lines.h"
#include "recording/recording.h"
#include "console/console.h"

namespace vexlan {
namespace {

// Everything one run shares between its states.  It holds zero at start and
// is never reset: a value is only overwritten by the next question or
// calculation, and a calculation done again relies on what the last one left.
char answer = '\0';
float sampleFrequency = 0.0f;
std::int32_t windowSamples = 0;
std::int32_t averagingSamples = 0;
RecordingChoice recordingChoice;
// The values of the row read last, shared by both eyes and every
// calculation: a value a row leaves out keeps what the row before it (in
// whichever file) supplied, 0.0 before the first row of the run.
RowValues lastRowValues;
EyeRecording odRecording;
EyeRecording osRecording;
CoefficientWork coefficientWork;
float vexlanCoefficient = 0.0f;

// The closing screen: blank lines above and below its one text line.
constexpr int kBlankLinesBeforeClosing = 18;
constexpr int kBlankLinesAfterClosing = 6;

DialogueState dispatchMenuAnswer(char menuAnswer) {
  switch (menuAnswer) {
    case '1': return DialogueState::FrequencyEntry;
    case '2':
    case 'h': return DialogueState::HelpPages;
    case '3':
    case 'e': return DialogueState::ExitSequence;
    default: return DialogueState::MainMenu;
  }
}

DialogueState askNextStep() {
  switch (askChoice("      again (1), new patient (2), or exit (3)", "123", answer)) {
    case '1': return DialogueState::OdRepeatSelection;
    case '2': return DialogueState::WindowSetup;
    default: return DialogueState::ExitSequence;
  }
}

void writeClosingScreen() {
  writeBlankLines(kBlankLinesBeforeClosing);
  writeTextLine("VEXLAN collapsed to DOS");
  writeBlankLines(kBlankLinesAfterClosing);
}

// Runs one state and names the one that follows.
DialogueState runState(DialogueState state) {
  switch (state) {
    case DialogueState::MainMenu:
      return dispatchMenuAnswer(showMainMenu(answer));
    case DialogueState::HelpPages:
      showHelpPages(answer);
      return DialogueState::MainMenu;
    case DialogueState::FrequencyEntry:
      return enterSampleFrequency(sampleFrequency, answer) ? DialogueState::WindowSetup
                                                           : DialogueState::ExitSequence;
    case DialogueState::WindowSetup:
      deriveAnalysisWindows(sampleFrequency, windowSamples, averagingSamples);
      return DialogueState::OdFirstSelection;
    case DialogueState::OdFirstSelection:
      selectRecording(SelectionVariant::OdFirstSelection, recordingChoice, answer, windowSamples,
                      lastRowValues, odRecording);
      return DialogueState::OsSelection;
    case DialogueState::OdRepeatSelection:
      selectRecording(SelectionVariant::OdRepeatSelection, recordingChoice, answer, windowSamples,
                      lastRowValues, odRecording);
      return DialogueState::OsSelection;
    case DialogueState::OsSelection:
      selectRecording(SelectionVariant::OsSelection, recordingChoice, answer, windowSamples,
                      lastRowValues, osRecording);
      return DialogueState::Computation;
    case DialogueState::Computation: {
      const CoefficientOutcome outcome = computeVexlanCoefficient(
          coefficientWork, odRecording, osRecording, windowSamples, averagingSamples);
      if (outcome.fault) stopWithFault(outcome.fault);
      vexlanCoefficient = outcome.coefficient;
      return DialogueState::Report;
    }
    case DialogueState::Report:
      writeResultReport(vexlanCoefficient);
      return DialogueState::NextStepQuestion;
    case DialogueState::NextStepQuestion:
      return askNextStep();
    case DialogueState::ExitSequence:
      break;
  }
  return DialogueState::ExitSequence;
}

}  // namespace

int runDialogue() {
  DialogueState state = DialogueState::MainMenu;
  while (state != DialogueState::ExitSequence) state = runState(state);
  writeClosingScreen();
  return 0;
}

}  // namespace vexlan
