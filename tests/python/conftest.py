"""What the Python module's tests share: the built programs, the example and
real recordings, and ways to ask vexlan-report and vexlan for their answer.

CTest (tests/python/CMakeLists.txt) starts pytest with these in the
environment:
    VEXLAN_PROGRAM           the built vexlan
    VEXLAN_REPORT_PROGRAM    the built vexlan-report
    VEXLAN_EDF_FIXTURES      vexlan_edf_fixtures (empty without edflib)
    VEXLAN_SOURCE_DIR        the source tree (examples/, docs/python.md)
    VEXLAN_REAL_DATA         the real recordings' folder
and PYTHONPATH naming the build's python/ folder, which holds the package.
"""

import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ["VEXLAN_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
REAL = pathlib.Path(os.environ.get("VEXLAN_REAL_DATA", ""))
N170_TEXT = "N170_subject2_session1_data_2018-04-15-21.18.48_TP10_TP9.txt"
N170_ROWS = "N170_subject2_session1_data_2018-04-15-21.18.48_stimulus_rows.txt"
P300_TEXT = "P300_subject4_session1_data_2018-04-22-21.41.19_TP10_TP9.txt"
P300_ROWS = "P300_subject4_session1_data_2018-04-22-21.41.19_stimulus_rows.txt"


def run_report(*arguments, cwd=None):
    """vexlan-report --json with these arguments: (status, parsed JSON or None, stderr)."""
    done = subprocess.run(
        [os.environ["VEXLAN_REPORT_PROGRAM"], "--json", *map(str, arguments)],
        cwd=cwd,
        capture_output=True,
        text=True,
        check=False,
    )
    if done.returncode == 2 and "no JSON library" in done.stderr:
        pytest.skip("vexlan-report built without the JSON library: no --json to compare with")
    return done.returncode, (json.loads(done.stdout) if done.stdout else None), done.stderr


def run_console(frequency, od, od_row, os_file, os_row, cwd):
    """One vexlan session on two data files: (status, the result field or None, stderr)."""
    answers = f"1\n{frequency}\n{od}\n{od_row}\n2\n{os_file}\n{os_row}\n3\n"
    done = subprocess.run(
        [os.environ["VEXLAN_PROGRAM"]], input=answers.encode(), cwd=cwd, capture_output=True, check=False
    )
    prefix = b"vexlan coefficient is "
    field = None
    for line in done.stdout.split(b"\r\n"):
        if line.startswith(prefix):
            field = line[len(prefix) :].decode()
    return done.returncode, field, done.stderr.decode()


def write_data_file(path, window):
    """A data file of one row per sample: each binary32 as the shortest text of its
    double, which the reader (through a double) turns back into that binary32."""
    rows = np.asarray(window, dtype=np.float32).astype(np.float64)
    path.write_text("".join(f"{a!r} {b!r}\n" for a, b in rows.tolist()))


def real_recordings():
    if not (REAL / N170_TEXT).is_file():
        pytest.fail(f"the real recordings are missing: {REAL}")
    return REAL


@pytest.fixture(scope="session")
def edf_fixtures(tmp_path_factory):
    """The folder of the EDF/BDF fixtures written from the real recordings."""
    program = os.environ.get("VEXLAN_EDF_FIXTURES")
    if not program:
        pytest.skip("built without edflib: no EDF/BDF fixtures")
    folder = tmp_path_factory.mktemp("edf")
    subprocess.run([program, str(folder), str(real_recordings())], check=True, capture_output=True)
    return folder
