// Console dialogue: the menu and help pages, the sample-frequency question,
// the selection of each eye's recording, the result block, and the loop of
// calculations that drives everything else.  Console side: only vexlan
// links it.
//
//   runDialogue() on "3"            -> menu, closing screen, returns 0
//   runDialogue() on "1", "1000", ... -> frequency, OD, OS, result, next step
//   selectRecording(OsSelection, ...) with answer "1" -> the OD file again
//   writeResultReport(0.36477387f)  -> "vexlan coefficient is   .36"
#pragma once

#include <cstdint>

#include "console/console.h"
#include "recording/recording.h"

namespace vexlan {

// The states of one program run.
enum class DialogueState {
  MainMenu, HelpPages, FrequencyEntry, WindowSetup, OdFirstSelection,
  OdRepeatSelection, OsSelection, Computation, Report, NextStepQuestion,
  ExitSequence,
};

// Runs the whole dialogue from the menu to the closing screen; returns the
// exit status (always 0: failures end the program on their own).
int runDialogue();

// The menu screen and its answer (the first character of the typed line).
char showMainMenu(char& answer);
// The three help pages, each closed by a pause.
void showHelpPages(char& answer);
// The pause line and one typed line, whatever it holds.
void waitForEnter(char& answer);
// Asks for the sample frequency until it lies in 100 to 2000 Hz; false when
// the user chose exit instead.
bool enterSampleFrequency(float& sampleFrequency, char& answer);

// The three ways an eye's recording is chosen.
enum class SelectionVariant {
  OdFirstSelection,   // "**** OD data ****", a name is typed
  OdRepeatSelection,  // "*** OD data ***", same or other file
  OsSelection,        // "**** OS data ****", same or other file
};

// What the selections share across eyes and calculations.
struct RecordingChoice {
  DataFileName dataFileName{};  // the name typed last
  std::int32_t stimulusRow = 0;
};

// Asks for the data file and the stimulus row of one eye, then reads that
// eye's window into `target`.  `answer` is the dialogue's answer character,
// `lastRowValues` the console's one pair for the whole run.
void selectRecording(SelectionVariant variant, RecordingChoice& choice, char& answer,
                     std::int32_t windowSamples, RowValues& lastRowValues,
                     EyeRecording& target);

// The console's reader: opens the named file by the console's rules (blank
// names, arguments, devices, creation of a missing file), reads rows 1 to
// stimulusRow + windowSamples - 1 into `lastRowValues` and keeps the last
// windowSamples of them in `target`, then closes the file.  Every failure
// ends the program (no such row, not a number, a file that cannot be
// opened).
//   readRecordingWindow("a.dat", 5, 30, last, od) -> rows 5..34 of a.dat
//                                                    in od[1..30]
void readRecordingWindow(const DataFileName& dataFileName, std::int32_t stimulusRow,
                         std::int32_t windowSamples, RowValues& lastRowValues,
                         EyeRecording& target);

// The seven-line result block.
void writeResultReport(float vexlanCoefficient);

}  // namespace vexlan
