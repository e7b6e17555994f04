"""Runs the shell commands a document shows, in order, as a reader would type
them, and compares each one's output with the output the document shows.

    run_documented_commands.py DOCUMENT --source TREE --build BUILD --real REAL [--built=edf,python]

The document's conventions (docs/README.md describes them for its writers):
  - a command is a line "    $ command" in an indented block; a line ending
    in a backslash, and a line "    > more" (the shell's second prompt),
    continue it;
  - the lines of the block after a command, up to the next "$ " line, are
    its output (standard output and standard error together, as a terminal
    shows them); a command with none of its own may have its output in a
    plain fenced block (```) right after the indented block;
  - a command whose output is not shown must succeed; any status is fine
    when the next command is "echo $?", which shows it;
  - "<!-- needs: edf real -->" before a block: its commands need EDF/BDF
    support (edf), the Python module (python), --json (json), PDF/PNG pages
    (pages), --resample (resample), the real recordings (real) or, for any
    other word, that program on PATH; without it they are skipped.

The commands run in one bash, in a scratch copy of the clone: examples/ and
docs/ copied, build/ the build folder, data/real/eeg-notebooks_v0.1 the real
recordings, HOME a folder of its own and build/ first on PATH, as where the
programs are installed.  Exit status 0 when every command did as shown, 1
when one did not, 77 (skipped) when all that ran did as shown but some were
left out.
"""

import argparse
import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# The real recordings, where the documents name them from the top of the clone.
REAL_PLACE = pathlib.Path("data/real/eeg-notebooks_v0.1")
REAL_PROBE = "N170_subject2_session1_data_2018-04-15-21.18.48.csv"
FEATURES = {
    "edf": "EDF/BDF support (edflib)",
    "python": "the Python module",
    "json": "--json (nlohmann-json)",
    "pages": "PDF/PNG pages (librsvg and cairo)",
    "resample": "--resample (libsamplerate)",
    "real": "the real recordings",
}
NEEDS = re.compile(r"^<!-- needs: ([a-z0-9 ]+) -->$")
SHOWS_STATUS = "echo $?"


class Command:
    def __init__(self, line, text, needs):
        self.line = line  # the document's line of its "$ "
        self.text = text
        self.needs = needs
        self.output = None  # the lines shown, or None when none are


def read_commands(document):
    """The commands of the document, each with its output and what it needs."""
    lines = document.read_text().split("\n")
    commands, needs = [], set()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            end = next(j for j in range(i + 1, len(lines)) if lines[j].startswith("```"))
            if any(text.startswith("$ ") for text in lines[i + 1 : end]):
                raise SystemExit(f"{document}:{i + 1}: a command in a fenced block, which is never run: indent it")
            i = end + 1
            continue
        found = NEEDS.match(line)
        if found:
            needs = set(found.group(1).split())
            i += 1
            continue
        if not line.startswith("    ") or (i > 0 and lines[i - 1].strip()):
            i += 1
            continue
        # An indented block: up to the first line that is neither blank nor indented.
        end = i
        while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
            end += 1
        block = [text[4:] for text in lines[i:end]]
        while block and not block[-1].strip():
            block.pop()
        if block and block[0].startswith("$ "):
            commands += block_commands(i, block, needs)
            after = end
            while after < len(lines) and not lines[after].strip():
                after += 1
            if commands[-1].output is None and after < len(lines) and lines[after] == "```":
                close = lines.index("```", after + 1)
                commands[-1].output = lines[after + 1 : close]
                end = close + 1
        needs = set()
        i = end
    return commands


def block_commands(start, block, needs):
    """The commands of an indented block that begins with "$ " at line `start` (from 0)."""
    commands = []
    j = 0
    while j < len(block):
        command = Command(start + j + 1, block[j][2:], needs)
        j += 1
        while j < len(block) and (command.text.endswith("\\") or block[j].startswith("> ")):
            command.text += "\n" + (block[j][2:] if block[j].startswith("> ") else block[j])
            j += 1
        output = []
        while j < len(block) and not block[j].startswith("$ "):
            output.append(block[j])
            j += 1
        while output and not output[-1]:
            output.pop()  # a blank line between two commands
        command.output = output or None
        commands.append(command)
    return commands


def probe(report, arguments, folder):
    """Whether vexlan-report takes these arguments, or says the build lacks what they ask."""
    done = subprocess.run([report, *arguments], cwd=folder, capture_output=True, text=True, check=False)
    return "not available" not in done.stderr


def available(built, build, real, folder):
    """What this build and machine have, among the features a block may need."""
    report = str(build / "vexlan-report")
    have = set(built.split(",")) - {""}
    if probe(report, ["--json", "--frequency", "1000", "--od", "a@1", "--os", "b@1"], folder):
        have.add("json")
    if probe(report, ["--plot", "p.pdf", "--frequency", "1000", "--od", "a@1", "--os", "b@1"], folder):
        have.add("pages")
    if probe(report, ["--resample", "500", "--frequency", "1000", "--od", "a@1", "--os", "b@1"], folder):
        have.add("resample")
    if (real / REAL_PROBE).is_file():
        have.add("real")
    return have


def missing(command, have, real):
    """Why the command cannot run here, or None."""
    reasons = []
    for need in sorted(command.needs):
        if need == "real" and need not in have:
            reasons.append(f"the real recordings are missing ({real})")
        elif need in FEATURES and need not in have:
            reasons.append(f"this build lacks {FEATURES[need]}")
        elif need not in FEATURES and shutil.which(need) is None:
            reasons.append(f"{need} is not installed")
    return "; ".join(reasons) or None


def script(commands, out):
    """One bash script: each command in turn in the same shell, so that cd
    and variables carry on, its output and status kept by number."""
    parts = ["status=0"]
    for number, command in commands:
        parts.append(
            f"(exit $status); {{ {command.text}\n}} > {out}/{number}.out 2>&1 < /dev/null; "
            f"status=$?; echo $status > {out}/{number}.status"
        )
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("document", type=pathlib.Path)
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--real", type=pathlib.Path, required=True)
    parser.add_argument("--built", default="", help="edf,python: what CMake says this build has")
    arguments = parser.parse_args()
    document = arguments.document.resolve()
    commands = read_commands(document)
    if not commands:
        print(f"{document.name}: no commands to run")
        return 0

    with tempfile.TemporaryDirectory(prefix="vexlan-docs.") as scratch:
        scratch = pathlib.Path(scratch)
        clone = scratch / "clone"
        clone.mkdir()
        for folder in ("examples", "docs"):
            shutil.copytree(arguments.source / folder, clone / folder)
        (clone / "build").symlink_to(arguments.build.resolve())
        (clone / REAL_PLACE).parent.mkdir(parents=True)
        (clone / REAL_PLACE).symlink_to(arguments.real.resolve())
        (scratch / "home").mkdir()
        (scratch / "probe").mkdir()
        (scratch / "out").mkdir()
        have = available(arguments.built, arguments.build.resolve(), arguments.real, scratch / "probe")

        runs, skipped = [], []
        for number, command in enumerate(commands):
            reason = missing(command, have, arguments.real)
            if reason:
                skipped.append((command, reason))
            else:
                runs.append((number, command))
        environment = dict(os.environ, HOME=str(scratch / "home"), LC_ALL="C",
                           PATH=f"{clone / 'build'}{os.pathsep}{os.environ.get('PATH', '')}")
        subprocess.run(["bash", "-c", script(runs, scratch / "out")], cwd=clone, env=environment, check=False)

        failures = 0
        for position, (number, command) in enumerate(runs):
            status_shown = position + 1 < len(runs) and runs[position + 1][1].text == SHOWS_STATUS
            problem = judge(command, scratch / "out" / str(number), status_shown)
            where = f"{document.name}:{command.line}"
            if problem:
                failures += 1
                print(f"FAIL {where}: $ {command.text}\n  {problem}")
            else:
                print(f"ok   {where}: $ {command.text.splitlines()[0]}")
        for command, reason in skipped:
            print(f"SKIP {document.name}:{command.line}: $ {command.text.splitlines()[0]}: {reason}")
    print(f"{document.name}: {len(runs) - failures} of {len(runs)} commands as shown, {len(skipped)} skipped")
    if failures:
        return 1
    return 77 if skipped else 0


def judge(command, kept, status_shown):
    """What is wrong with the command's run (its output and status kept
    under `kept`), or None."""
    if not kept.with_suffix(".status").is_file():
        return "it never ran: the shell ended before it"
    got = kept.with_suffix(".out").read_text(errors="replace")
    status = int(kept.with_suffix(".status").read_text())
    if command.output is not None:
        shown = "".join(line + "\n" for line in command.output)
        if got != shown:
            lines = difflib.unified_diff(shown.splitlines(True), got.splitlines(True), "document", "program")
            return "its output differs from the document's:\n" + "".join(lines)
    if status != 0 and not status_shown:
        return f"it ended with status {status}:\n{got}"
    return None


if __name__ == "__main__":
    sys.exit(main())
