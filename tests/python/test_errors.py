"""vexlan's errors in Python's terms: files that cannot be opened as OSError
(FileNotFoundError, PermissionError, IsADirectoryError) that are still
vexlan's Fault or RecordingError, data faults as ValueError, arithmetic
faults as FloatingPointError, wrong types as TypeError naming the
parameter, and messages that name the parameters, never the options of
vexlan-report."""

import errno
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import vexlan
from conftest import EXAMPLES

FLAT = np.zeros((300, 2))


@pytest.fixture
def folder(tmp_path, monkeypatch):
    for name in ("od.dat", "os.dat"):
        shutil.copy(EXAMPLES / name, tmp_path)
    (tmp_path / "short.dat").write_text("1 2\n3 4\n")
    (tmp_path / "folder").mkdir()
    # A table with a marker column that the call does not name.
    (tmp_path / "marked.csv").write_text("O4,O3,Marker\n1,2,0\n3,4,2\n5,6,0\n")
    monkeypatch.chdir(tmp_path)
    return tmp_path


# (call, its class, the Python classes it also is, errno, filename, number)
ERRORS = [
    ("missing data file", lambda: vexlan.read_recording("none.dat", 1, 1000), vexlan.FileNotFoundFault,
     (FileNotFoundError, OSError, vexlan.Fault, vexlan.Error), errno.ENOENT, "none.dat", "F6416"),
    ("missing in a missing folder", lambda: vexlan.read_recording("no/none.dat", 1, 1000), vexlan.FileNotFoundFault,
     (FileNotFoundError,), errno.ENOENT, "no/none.dat", "F6416"),
    ("folder as a data file", lambda: vexlan.read_recording("folder", 1, 1000), vexlan.IsADirectoryFault,
     (IsADirectoryError, OSError, vexlan.Fault), errno.EISDIR, "folder", "F6414"),
    ("missing BrainVision header", lambda: vexlan.read_recording("none.vhdr", 1), vexlan.RecordingFileNotFoundError,
     (FileNotFoundError, OSError, vexlan.RecordingError, ValueError), errno.ENOENT, "none.vhdr", None),
    ("missing BrainVision header in report",
     lambda: vexlan.report(od="none.vhdr@1", os="od.dat@301", frequency=1000), vexlan.RecordingFileNotFoundError,
     (FileNotFoundError, vexlan.RecordingError), errno.ENOENT, "none.vhdr", None),
    ("end of a data file", lambda: vexlan.read_recording("short.dat", 1, 1000), vexlan.DataFault,
     (ValueError, vexlan.Fault), None, None, "F6501"),
    ("all products zero", lambda: vexlan.coefficient(FLAT, FLAT, 1000), vexlan.FloatingPointFault,
     (FloatingPointError, ArithmeticError, vexlan.Fault), None, None, "M6101"),
    ("rows by a marker not named", lambda: vexlan.read_recording("marked.csv", "2#all", frequency=100),
     vexlan.RecordingError, (ValueError, vexlan.Error), None, None, None),
]


@pytest.mark.parametrize("name, call, kind, also, code, filename, number", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_are_pythons_own(folder, name, call, kind, also, code, filename, number):
    with pytest.raises(kind) as raised:
        call()
    error = raised.value
    assert type(error) is kind
    assert all(isinstance(error, base) for base in also), type(error).__mro__
    assert getattr(error, "errno", None) == code and getattr(error, "filename", None) == filename
    assert getattr(error, "number", None) == number
    if code is not None:
        assert error.strerror == os.strerror(code)
        assert not isinstance(error, OSError) or filename in str(error)


def test_old_handlers_still_catch(folder):
    """What caught these errors before catches them still."""
    with pytest.raises(vexlan.Fault) as raised:
        vexlan.read_recording("none.dat", 1, 1000)
    assert str(raised.value) == "F6416: file not found (none.dat)"
    with pytest.raises(vexlan.RecordingError, match="^none.vhdr: cannot be opened$"):
        vexlan.read_recording("none.vhdr", 1)


PERMISSION_CHECK = """
import sys, vexlan
try:
    vexlan.read_recording(sys.argv[1], 1, 1000)
except PermissionError as error:
    print(type(error).__name__, error.errno, error.filename == sys.argv[1], error.number)
"""


def test_a_file_that_may_not_be_read(tmp_path):
    path = tmp_path / "secret.dat"
    shutil.copy(EXAMPLES / "od.dat", path)
    path.chmod(0)
    command = [sys.executable, "-c", PERMISSION_CHECK, str(path)]
    # root reads every file: the call is made as nobody, to whom the file
    # (in root's own temporary folder) is closed.  The build folder may be
    # closed to nobody too (a clone in /root): the child imports a copy of
    # the package from a folder everyone may read.
    environment, user = os.environ, {}
    with tempfile.TemporaryDirectory(prefix="vexlan-package-") as shared:
        if os.geteuid() == 0:
            user = {"user": 65534}
            shutil.copytree(pathlib.Path(vexlan.__file__).parent, pathlib.Path(shared) / "vexlan")
            for folder, _, files in os.walk(shared):
                os.chmod(folder, 0o755)
                for name in files:
                    os.chmod(os.path.join(folder, name), 0o644)
            environment = dict(os.environ, PYTHONPATH=shared)
        try:
            done = subprocess.run(command, capture_output=True, text=True, check=False, env=environment, **user)
        except PermissionError:
            pytest.skip("cannot run a process as another user here")
    assert done.stdout == f"PermissionFault {errno.EACCES} True F6414\n", done.stderr


def test_messages_name_parameters_not_options(folder, edf_fixtures):
    """The library's messages that name an option of vexlan-report, as this
    module's parameters."""
    cases = [
        (lambda: vexlan.read_recording("marked.csv", "2#all", frequency=100),
         'marked.csv: stimulus "2#all": give markers=COLUMN to choose rows by their marker'),
        (lambda: vexlan.report(od=edf_fixtures / "plain.edf@1", os=edf_fixtures / "fast.edf@1"),
         f"{edf_fixtures / 'fast.edf'}: sampled at 512 Hz, {edf_fixtures / 'plain.edf'} at 256 Hz; give frequency"),
        (lambda: vexlan.read_recording(edf_fixtures / "slow.edf", 1),
         f"{edf_fixtures / 'slow.edf'}: the sample rate 64 Hz lies outside 100 to 2000 Hz; convert it with resample=HZ"),
    ]
    for call, message in cases:
        with pytest.raises(vexlan.RecordingError) as raised:
            call()
        assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: vexlan.read_recording(None, 1, 1000), "^path must be a file name"),
        (lambda: vexlan.read_recording(b"od.dat", 1, 1000), "^path must be a file name"),
        (lambda: vexlan.read_recording("od.dat", 1, [1000]), "^frequency must be a real number"),
        (lambda: vexlan.read_recording("od.dat", 1, 1000, channels=(None, "O3")), "^channels: None is not"),
        (lambda: vexlan.read_recording("od.dat", 1, 1000, markers=3), "^markers must be"),
        (lambda: vexlan.read_recording("od.dat", 1, 1000, markers="M", marker_mask="0xFF"), "^marker_mask must be"),
        (lambda: vexlan.report(od=301, os="os.dat@301", frequency=1000), "^od: a recording or a list"),
        (lambda: vexlan.report(od=[("od.dat", 1.5)], os="os.dat@301", frequency=1000), "^stimulus must be"),
        (lambda: vexlan.report(od=[(3, 301)], os="os.dat@301", frequency=1000), "^od file must be a file name"),
        (lambda: vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, n_jobs=2.0), "^n_jobs must be"),
        (lambda: vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, n_jobs=True), "^n_jobs must be"),
        (lambda: vexlan.coefficient(FLAT, FLAT, 1000, channels=("O4", 3)), "^channels: 3 is not"),
        (lambda: vexlan.from_mne(None, None, right=None), "^right must be a channel label"),
        (lambda: vexlan.from_mne(None, None, left=2), "^left must be a channel label"),
    ],
)
def test_wrong_types_name_the_parameter(folder, call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_epochs_without_an_epoch():
    mne = pytest.importorskip("mne", reason="needs MNE-Python (Debian: python3-mne)")
    mne.set_log_level("ERROR")
    info = mne.create_info(["O4", "O3"], 1000, ch_types="eeg")
    epochs = mne.EpochsArray(np.random.default_rng(1).normal(size=(2, 2, 400)) * 1e-6, info, tmin=0)
    evoked = epochs.average()
    epochs.drop([0, 1])
    with pytest.raises(ValueError, match="^os: the Epochs hold no epoch: there is nothing to average$"):
        vexlan.from_mne(evoked, epochs)
