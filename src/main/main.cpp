// VEXLAN: the VEXLAN coefficient of two visual evoked potential recordings.
#include "dialogue/dialogue.h"
#include "console/console.h"

int main(int argc, char** argv) {
  vexlan::startConsole(argc, argv);
  vexlan::endProgram(vexlan::runDialogue());
}
