#!/usr/bin/env bash
# vexlan-report stands on the core alone: no function of the console and
# none of its screens' texts may end up in it.  vexlan, which links the
# console, must show the same texts, so that the check is seen to look.
#
#   check_no_console.sh NM vexlan-report vexlan   -> status 0, or each leak named
set -uo pipefail
nm=$1 report=$2 console=$3

# Functions only the console defines, as nm -C shows them.
consoleSymbols=(
  'vexlan::startConsole('
  'vexlan::writeTextLine('
  'vexlan::stopWithError('
  'vexlan::stopWithMathError('
  'vexlan::endProgram('
  'vexlan::readAnswer('
  'vexlan::readRealValue('
  'vexlan::openDataFile('
  'vexlan::keyboardSource('
  'vexlan::readRowPair(float&, float&)'
  'vexlan::runDialogue('
  'vexlan::showHelpPages('
  'vexlan::selectRecording('
  'vexlan::readRecordingWindow('
  'vexlan::writeResultReport('
)
# Texts of the console's screens: the menu, a help page, the blank-name prompt.
consoleTexts=(
  'VEXLAN options:'
  'program to calculate vexlan coefficient cc from VEP'
  'File name missing or blank - please enter file name'
)

failed=0
symbols=$("$nm" -C "$report") || { echo "cannot list the symbols of $report"; exit 1; }
# Without the core's own names the binary is stripped and nothing is shown.
if ! grep -qF 'vexlan::convertRealValue(' <<<"$symbols"; then
  echo "no symbols of the core in $report: cannot check it"
  exit 1
fi
for symbol in "${consoleSymbols[@]}"; do
  if grep -qF "$symbol" <<<"$symbols"; then
    echo "console function in vexlan-report: $symbol"
    failed=1
  fi
done
for text in "${consoleTexts[@]}"; do
  if ! grep -qaF "$text" "$console"; then
    echo "the console's text is not in vexlan either, the check is stale: $text"
    failed=1
  fi
  if grep -qaF "$text" "$report"; then
    echo "console text in vexlan-report: $text"
    failed=1
  fi
done
exit $failed
