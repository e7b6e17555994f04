// Console dialogue: the menu and help pages, the sample-frequency question,
// and the loop of calculations that drives everything else.
//
//   runDialogue() on "3"            -> menu, closing screen, returns 0
//   runDialogue() on "1", "1000", ... -> frequency, OD, OS, result, next step
#pragma once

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

}  // namespace vexlan
