"""The README's sample session against the built program: its answers fed to
vexlan in a copy of the example recordings, its screens compared with the
README's, and what the README says about the lines the program writes.

    check_sample_session.py README.md BUILD/vexlan EXAMPLES

The README shows each run of blank lines as one empty line and names the
runs' lengths; the typed answers stand on lines of their own.  Also checks
that the README still shows the two set-up commands that
tests/fresh-machine.sh tries, exactly.
"""

import difflib
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ANSWERS = ["1", "1000", "od.dat", "301", "2", "os.dat", "301", "3"]
SET_UP = [
    "cmake -S . -B build && cmake --build build -j && cd examples && ../build/vexlan",
    "tests/run-all",
]
# "in this session 14 before the menu, 32 between the menu and the sample
# frequency question, 18 before the closing line and 6 after it"
RUNS = re.compile(
    r"(\d+) before the menu, (\d+) between the menu and the sample frequency question, "
    r"(\d+) before the closing line and (\d+) after it".replace(" ", r"\s+")
)


def blank_runs(lines):
    """The screen lines with each run of blank lines as one empty line, and the runs' lengths."""
    shown, runs, run = [], [], 0
    for line in lines:
        if not line.strip():
            run += 1
            continue
        if run:
            if shown:
                shown.append("")
            runs.append((run, line))
            run = 0
        shown.append(line)
    if run:
        runs.append((run, None))
    return shown, runs


def main():
    readme, program, examples = map(pathlib.Path, sys.argv[1:4])
    text = readme.read_text()
    failures = []
    for command in SET_UP:
        if f"\n    {command}\n" not in text:
            failures.append(f"the README no longer shows the set-up command: {command}")

    section = text.split("\n## A sample session\n", 1)[1].split("\n## ", 1)[0]
    block = section.split("\n```\n", 2)[1].split("\n")
    answers = iter(ANSWERS)
    expected_answer = next(answers)
    readme_screens = []
    for line in block:
        if line == expected_answer:
            expected_answer = next(answers, None)
        else:
            readme_screens.append(line)
    if expected_answer is not None:
        failures.append(f"the README's session lacks the answer {expected_answer!r}")
    # An answer between two screens leaves two empty lines: one run.
    readme_screens = [line for i, line in enumerate(readme_screens)
                      if line or (i > 0 and readme_screens[i - 1])]

    with tempfile.TemporaryDirectory(prefix="vexlan-session.") as folder:
        for name in ("od.dat", "os.dat"):
            shutil.copy(examples / name, folder)
        done = subprocess.run(
            [str(program.resolve())], input="".join(a + "\n" for a in ANSWERS).encode(),
            cwd=folder, capture_output=True, check=False,
        )
    if done.returncode != 0:
        failures.append(f"vexlan ended with status {done.returncode}: {done.stderr.decode(errors='replace')}")
    output = done.stdout.decode("latin-1")
    lines = output.split("\r\n")
    if lines[-1] != "":
        failures.append("the program's last line does not end in CR LF")
    lines.pop()
    if any("\r" in line or "\n" in line for line in lines):
        failures.append("a line of the program's does not end in CR LF")
    if any(not line.strip() and line != " " for line in lines):
        failures.append("a blank line of the program's is not a single blank")

    screens, runs = blank_runs(lines)
    if screens != readme_screens:
            failures.append("the screens differ from the README's sample session:\n" + "\n".join(
            difflib.unified_diff(readme_screens, screens, "README", "vexlan", lineterm="")))

    stated = RUNS.search(section)
    if not stated:
        failures.append("the README no longer says how long the runs of blank lines are")
    else:
        before_menu, to_frequency, before_end, after_end = map(int, stated.groups())
        lengths = {next_line.strip() if next_line else None: run for run, next_line in runs}
        actual = (
            runs[0][0] if runs and runs[0][1] == "VEXLAN options:" else None,
            lengths.get("sample frequency (Hz)"),
            lengths.get("VEXLAN collapsed to DOS"),
            lengths.get(None),
        )
        if actual != (before_menu, to_frequency, before_end, after_end):
            failures.append(f"the README says the runs of blank lines are {stated.groups()}, "
                            f"the program writes {actual}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the README's sample session is the program's, screen for screen")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
