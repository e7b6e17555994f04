#!/usr/bin/env bash
# The core stands without the console: no function of the console and none
# of its screens' texts may end up in vexlan-report, in the core's test
# executables or in the core's fuzz replays.  vexlan, which links the
# console, must show the same texts, so that the check is seen to look.
#
#   check_no_console.sh NM vexlan BINARY...   -> status 0, or each leak named
# An empty BINARY (a target this build leaves out) is passed over.
set -uo pipefail
nm=$1 console=$2
shift 2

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
  'vexlan::useKeyboardRules('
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
for text in "${consoleTexts[@]}"; do
  if ! grep -qaF "$text" "$console"; then
    echo "the console's text is not in $console either, the check is stale: $text"
    failed=1
  fi
done
for binary in "$@"; do
  [[ -n $binary ]] || continue
  symbols=$("$nm" -C "$binary") || { echo "cannot list the symbols of $binary"; exit 1; }
  # Without the core's own names the binary is stripped and nothing is shown.
  if ! grep -qF 'vexlan::' <<<"$symbols"; then
    echo "no symbols of the core in $binary: cannot check it"
    failed=1
    continue
  fi
  for symbol in "${consoleSymbols[@]}"; do
    if grep -qF "$symbol" <<<"$symbols"; then
      echo "console function in $binary: $symbol"
      failed=1
    fi
  done
  for text in "${consoleTexts[@]}"; do
    if grep -qaF "$text" "$binary"; then
      echo "console text in $binary: $text"
      failed=1
    fi
  done
done
exit $failed
