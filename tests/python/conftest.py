"""What the Python module's tests share: the built programs, the example and
real recordings, and ways to ask vexlan-report and vexlan for their answer.

CTest (tests/python/CMakeLists.txt) starts pytest with these in the
environment:
    VEXLAN_PROGRAM           the built vexlan
    VEXLAN_REPORT_PROGRAM    the built vexlan-report
    VEXLAN_EDF_FIXTURES      vexlan_edf_fixtures (unset without edflib)
    VEXLAN_MISSING_<FEATURE> why the build lacks an optional feature
                             (JSON, EDF, RESAMPLE), where it does
    VEXLAN_SOURCE_DIR        the source tree (examples/, docs/python.md)
    VEXLAN_REAL_RECORDINGS   the real recordings' folder (data/README.md)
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
REAL = os.environ.get("VEXLAN_REAL_RECORDINGS", "")
N170_TEXT = "N170_subject2_session1_data_2018-04-15-21.18.48_TP10_TP9.txt"
N170_ROWS = "N170_subject2_session1_data_2018-04-15-21.18.48_stimulus_rows.txt"
P300_TEXT = "P300_subject4_session1_data_2018-04-22-21.41.19_TP10_TP9.txt"
P300_ROWS = "P300_subject4_session1_data_2018-04-22-21.41.19_stimulus_rows.txt"


def needs(feature):
    """Skips the test, with the reason, where the build lacks `feature`."""
    missing = os.environ.get(f"VEXLAN_MISSING_{feature}")
    if missing:
        pytest.skip(f"needs {feature}, {missing}")


def run_report(*arguments, cwd=None):
    """vexlan-report --json with these arguments: (status, parsed JSON or None, stderr)."""
    needs("JSON")
    done = subprocess.run(
        [os.environ["VEXLAN_REPORT_PROGRAM"], "--json", *map(str, arguments)],
        cwd=cwd,
        capture_output=True,
        text=True,
        check=False,
    )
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
    """The real recordings' folder; the test is skipped where it is missing."""
    if not REAL or not (pathlib.Path(REAL) / N170_TEXT).is_file():
        pytest.skip(f"the real recordings are missing: {REAL} (VEXLAN_REAL_RECORDINGS)")
    return pathlib.Path(REAL)


@pytest.fixture(scope="session")
def edf_fixtures(tmp_path_factory):
    """The folder of the EDF/BDF fixtures written from the real recordings."""
    needs("EDF")
    real = real_recordings()
    folder = tmp_path_factory.mktemp("edf")
    subprocess.run([os.environ["VEXLAN_EDF_FIXTURES"], str(folder), str(real)], check=True, capture_output=True)
    return folder
