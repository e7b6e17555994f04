#!/usr/bin/env bash
# The skips of one step of tests/run-all, one line each, "NAME: REASON":
#
#   bash tests/list_skips.sh STEP.log BUILD   (a ctest run; its output in STEP.log)
#     -> each test ctest did not run, with the reason its output in
#        BUILD/Testing/Temporary/LastTest.log gives ("SKIP: ..." or the line
#        after GoogleTest's "Skipped"), and each SKIP line of a test that ran
#   bash tests/list_skips.sh STEP.log         (a program run alone)
#     -> each GoogleTest case it skipped, with its reason, and each of its
#        own SKIP lines
set -u
step_log=$1
last_test_log=${2:+$2/Testing/Temporary/LastTest.log}
awk '
  # A skip reason from one line of output: "SKIP: why", or the line after
  # GoogleTest'"'"'s "file:line: Skipped".
  function reason_from(line) {
    if (after_skipped) { after_skipped = 0; return line }
    if (line ~ /: Skipped$/) { after_skipped = 1; return "" }
    if (line ~ /^SKIP:? /) { sub(/^SKIP:? /, "", line); return line }
    return ""
  }
  FNR == 1 { file++ }
  file == 1 && /^The following tests did not run:/ { listing = 1; next }
  file == 1 && listing && match($0, /^\t *[0-9]+ - .* \((Skipped|Disabled|Not Run)\)$/) {
    name = $0; sub(/^\t *[0-9]+ - /, "", name); status = name
    sub(/ \((Skipped|Disabled|Not Run)\)$/, "", name); not_run[name] = status; next
  }
  file == 1 && /^SKIP:? / { line = $0; sub(/^SKIP:? /, "", line); print line; next }
  file == 1 && /^\[  SKIPPED \] [^ ]+ \(/ { print $4 ": " (gtest_reason != "" ? gtest_reason : "no reason given"); next }
  file == 1 { if ((r = reason_from($0)) != "") gtest_reason = r; next }
  file == 2 && match($0, /^".*" start time:/) { test = substr($0, 2, index($0, "\" start time:") - 2); first = ""; count = 0; next }
  file == 2 && match($0, /^".*" end time:/) {
    if (test in not_run) print test ": " (first != "" ? first : "no reason given")
    else for (i = 1; i <= count; i++) print test ": " partial[i]
    test = ""; next
  }
  file == 2 && test != "" {
    if ((r = reason_from($0)) != "") { if (first == "") first = r; if ($0 ~ /^SKIP/) partial[++count] = $0 }
  }
' "$step_log" ${last_test_log:+"$last_test_log"}
