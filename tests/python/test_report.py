"""vexlan.report: vexlan-report --json as Python objects, pair for pair."""

import os
import pathlib
import shutil
import struct
import subprocess
import sys

import pytest

import vexlan
from conftest import EXAMPLES, N170_TEXT, real_recordings, run_report


@pytest.fixture
def folder(tmp_path, monkeypatch):
    for name in ("od.dat", "os.dat"):
        shutil.copy(EXAMPLES / name, tmp_path)
    (tmp_path / "short.dat").write_text("1 2\n3 4\n")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def copy_n170_text(folder):
    """The real N170 recording as n170.txt (the test is skipped without it)."""
    shutil.copy(real_recordings() / N170_TEXT, folder / "n170.txt")


def binary32(number):
    return struct.unpack("<f", struct.pack("<f", number))[0]


def assert_same_report(mine, theirs):
    """Equal to the program's JSON, with its binary32 numbers as exact values."""
    assert mine["frequency"] == binary32(theirs["frequency"])
    assert len(mine["pairs"]) == len(theirs["pairs"])
    for got, expected in zip(mine["pairs"], theirs["pairs"]):
        assert (got["od"], got["os"]) == (expected["od"], expected["os"])
        if "error" in expected:
            assert got["error"] == expected["error"] and "coefficient" not in got
            continue
        assert (got["coefficient_bits"], got["field"]) == (expected["coefficient_bits"], expected["field"])
        bits = struct.unpack("<I", struct.pack("<f", got["coefficient"]))[0]
        assert f"0x{bits:08X}" == got["coefficient_bits"]
        assert got["coefficient"] == binary32(expected["coefficient"])
    assert mine["mean"] == theirs["mean"]
    for key in ("min", "max"):
        assert mine[key] == (None if theirs[key] is None else binary32(theirs[key]))


@pytest.mark.parametrize(
    "od, os, frequency, arguments",
    [
        ("od.dat@301", "os.dat@301", 1000, ["--frequency", "1000", "--od", "od.dat@301", "--os", "os.dat@301"]),
        (
            [("od.dat", 301), "od.dat@1"],
            [("os.dat", 301), "os.dat@250", "short.dat@1"],
            "1e3",
            ["--frequency", "1e3", "--od", "od.dat@301", "--od", "od.dat@1",
             "--os", "os.dat@301", "--os", "os.dat@250", "--os", "short.dat@1"],
        ),
        (
            ["n170.txt@58", "n170.txt@237"],
            ["n170.txt@658", "n170.txt@641"],
            256.0,
            ["--frequency", "256", "--od", "n170.txt@58", "--od", "n170.txt@237",
             "--os", "n170.txt@658", "--os", "n170.txt@641"],
        ),
        ("short.dat@1", "os.dat@1", 100, ["--frequency", "100", "--od", "short.dat@1", "--os", "os.dat@1"]),
    ],
)
def test_same_as_vexlan_report(folder, od, os, frequency, arguments):
    if any(argument.startswith("n170.txt") for argument in arguments):
        copy_n170_text(folder)
    status, theirs, _ = run_report(*arguments, cwd=folder)
    mine = vexlan.report(od=od, os=os, frequency=frequency, jobs=3)
    assert_same_report(mine, theirs)
    assert all("error" in pair for pair in mine["pairs"]) == (status == 1 and theirs["min"] is None)


def test_the_example_pair(folder):
    result = vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000)
    pair = result["pairs"][0]
    assert pair["coefficient"] == vexlan.coefficient(
        vexlan.read_recording("od.dat", 301, 1000), vexlan.read_recording("os.dat", 301, 1000), 1000
    ).value
    assert (pair["coefficient_bits"], pair["field"]) == ("0xBF2E15B8", " -.68")


def test_the_whole_result(folder):
    """Every key, type and value of a report, kept here rather than taken from
    vexlan-report --json, so that it holds in a build without JSON too."""
    coefficient = struct.unpack("<f", bytes.fromhex("BF2E15B8")[::-1])[0]
    result = vexlan.report(od=["od.dat@301", ("short.dat", 1)], os="os.dat@301", frequency="1e3", jobs=2)
    assert result == {
        "frequency": 1000.0,
        "pairs": [
            {"od": {"file": "od.dat", "row": 301}, "os": {"file": "os.dat", "row": 301},
             "coefficient": coefficient, "coefficient_bits": "0xBF2E15B8", "field": " -.68"},
            {"od": {"file": "short.dat", "row": 1}, "os": {"file": "os.dat", "row": 301},
             "error": {"number": "F6501", "message": "end of file encountered", "file": "short.dat", "row": 3}},
        ],
        "mean": coefficient,
        "min": coefficient,
        "max": coefficient,
    }
    assert [type(result[key]) for key in ("frequency", "mean", "min", "max")] == [float] * 4
    assert type(result["pairs"][0]["od"]["row"]) is int
    none = vexlan.report(od="short.dat@1", os="os.dat@301", frequency=1000)
    assert (none["mean"], none["min"], none["max"]) == (None, None, None)


def test_a_failed_pair_does_not_raise(folder):
    pair = vexlan.report(od="od.dat@301", os="short.dat@1", frequency=1000)["pairs"][0]
    assert pair["error"] == {"number": "F6501", "message": "end of file encountered", "file": "short.dat", "row": 3}


def test_edf_frequency_from_the_file(edf_fixtures, monkeypatch):
    monkeypatch.chdir(edf_fixtures)
    arguments = ["--channels", "TP10,TP9", "--od", "n170.bdf@face", "--os", "n170.bdf@house"]
    _, theirs, _ = run_report(*arguments, cwd=edf_fixtures)
    mine = vexlan.report(od=("n170.bdf", "face"), os="n170.bdf@house", channels=("TP10", "TP9"))
    assert_same_report(mine, theirs)
    assert mine["frequency"] == 256.0
    with pytest.raises(vexlan.RecordingError, match="n170.bdf"):
        vexlan.report(od="n170.bdf@face", os="n170.bdf@house")


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(od="od.dat@301", os="os.dat@301"), ValueError, "frequency"),
        (dict(od="od.dat", os="os.dat@301", frequency=1000), ValueError, "FILE@ROW"),
        (dict(od="od.dat@0", os="os.dat@301", frequency=1000), ValueError, "stimulus row"),
        (dict(od=[], os="os.dat@301", frequency=1000), ValueError, "no od recording"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=2001), ValueError, "outside 100 to 2000 Hz"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=0), ValueError, "jobs"),
        (dict(od=[301], os="os.dat@301", frequency=1000), TypeError, "FILE@STIMULUS"),
    ],
)
def test_refused_arguments(folder, arguments, error, message):
    with pytest.raises(error, match=message):
        vexlan.report(**arguments)


# The module's messages name its own parameters, never vexlan-report's options.
@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(od="od.dat@301", os="os.dat@301"), "frequency is missing"),
        (dict(od="od.dat@301", os=[], frequency=1000), "no os recording given"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=99.99),
         "frequency 99.99 Hz lies outside 100 to 2000 Hz; resample converts other rates"),
        (dict(od="od.dat@301", os="os.dat@301", frequency="1000Hz"), "frequency '1000Hz' is not a number"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1e39), "frequency 1e+39 lies beyond the binary32 range"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, reject=0), "reject 0 must be a positive number (in data units)"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, markers=" "), "markers needs a channel or column label"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=1025),
         "jobs 1025 must be a whole number from 1 to 1024"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=2**70),
         "jobs 1180591620717411303424 must be a whole number from 1 to 1024"),
        (dict(od="@301", os="os.dat@301", frequency=1000), "od '@301' names no file"),
        (dict(od="od.dat@301", os=("os.dat", 0), frequency=1000),
         "the stimulus row must be a whole number from 1 to 2147483647, not 0"),
        (dict(od="od.dat@301", os="os.dat@2147483648", frequency=1000),
         "os 'os.dat@2147483648': the stimulus row must be a whole number from 1 to 2147483647"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, channels=(" ", "O3")),
         "channels: ' ' is not a channel label"),
    ],
)
def test_messages_name_the_parameters(folder, arguments, message):
    with pytest.raises(ValueError) as raised:
        vexlan.report(**arguments)
    assert str(raised.value) == message


def test_resampling_the_text_recordings(folder):
    """With resample, frequency is the text recordings' rate: any positive one."""
    if not vexlan_report_resamples(folder):
        pytest.skip("built without libsamplerate")
    with pytest.raises(ValueError, match="^frequency 0 Hz must be a positive rate$"):
        vexlan.report(od="od.dat@301", os="os.dat@301", frequency=0, resample=1000)
    with pytest.raises(ValueError, match="^resample 50 Hz lies outside 100 to 2000 Hz$"):
        vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, resample=50)
    arguments = ["--frequency", "500", "--resample", "1000", "--od", "od.dat@301", "--os", "os.dat@301"]
    _, theirs, _ = run_report(*arguments, cwd=folder)
    assert_same_report(vexlan.report(od="od.dat@301", os="os.dat@301", frequency=500, resample=1000), theirs)


def vexlan_report_resamples(folder):
    status, _, stderr = run_report("--frequency", "1000", "--resample", "1000", "--od", "od.dat@301",
                                   "--os", "os.dat@301", cwd=folder)
    return "libsamplerate" not in stderr


def test_averages_rejection_and_markers(folder):
    copy_n170_text(folder)
    shutil.copy(real_recordings() / "N170_subject2_session1_data_2018-04-15-21.18.48.csv", folder / "n170.csv")
    arguments = ["--frequency", "256", "--channels", "TP10,TP9", "--markers", "Marker0", "--reject", "100",
                 "--od", "n170.csv@2#all", "--od", "n170.txt@58,237", "--os", "n170.csv@1#all"]
    status, theirs, stderr = run_report(*arguments, cwd=folder)
    assert status == 0, stderr
    mine = vexlan.report(od=["n170.csv@2#all", ("n170.txt", "58,237")], os="n170.csv@1#all", frequency=256,
                         channels=("TP10", "TP9"), markers="Marker0", reject=100)
    assert_same_report(mine, theirs)
    assert mine["pairs"][0]["od"] == {"file": "n170.csv", "row": None, "stimulus": "2#all", "sweeps": 101,
                                      "rejected": 2}


# (what od is given as, the (file, row) of each od recording it stands for)
RECORDING_FORMS = [
    ("od.dat@301", [("od.dat", 301)]),
    (pathlib.Path("od.dat@301"), [("od.dat", 301)]),
    (("od.dat", 301), [("od.dat", 301)]),
    (("od.dat", "301"), [("od.dat", 301)]),
    ((pathlib.Path("od.dat"), 301), [("od.dat", 301)]),
    # Two texts with "@": two recordings, not one (file, stimulus).
    (("od.dat@301", "od.dat@1"), [("od.dat", 301), ("od.dat", 1)]),
    ([("od.dat", 301), "od.dat@1"], [("od.dat", 301), ("od.dat", 1)]),
    ((("od.dat", 301), ("od.dat", 1)), [("od.dat", 301), ("od.dat", 1)]),
    (("od.dat@301",), [("od.dat", 301)]),
    ([("od.dat", "x@1")], None),  # a stimulus with "@" only inside a list
    ((f"od.dat@{row}" for row in (1, 301)), [("od.dat", 1), ("od.dat", 301)]),
]


@pytest.mark.parametrize("od, recordings", RECORDING_FORMS, ids=[repr(form) for form, _ in RECORDING_FORMS])
def test_the_forms_of_a_recording(folder, od, recordings):
    if recordings is None:
        with pytest.raises(ValueError, match="stimulus row"):
            vexlan.report(od=od, os="os.dat@301", frequency=1000)
        return
    pairs = vexlan.report(od=od, os="os.dat@301", frequency=1000)["pairs"]
    assert [(pair["od"]["file"], pair["od"]["row"]) for pair in pairs] == recordings


def test_a_tuple_of_a_file_and_a_recording_is_two_recordings(folder):
    """("od.dat", "od.dat@1"): the second holds "@", so both are recordings,
    and the first has no stimulus."""
    with pytest.raises(ValueError, match="^od 'od.dat' needs the form FILE@ROW$"):
        vexlan.report(od=("od.dat", "od.dat@1"), os="os.dat@301", frequency=1000)


@pytest.fixture
def jobs_seen(monkeypatch):
    """The jobs each report() hands to the compiled module."""
    seen = []
    compute = vexlan._vexlan._report

    def spy(*arguments, **keywords):
        seen.append(keywords["jobs"])
        return compute(*arguments, **keywords)

    monkeypatch.setattr(vexlan._vexlan, "_report", spy)
    return seen


def test_n_jobs_as_mne_counts_them(folder, jobs_seen):
    cores = len(os.sched_getaffinity(0))
    given = [None, 1, 3, -1, -2, -(10**6)]
    results = [vexlan.report(od=["od.dat@301", "od.dat@1"], os="os.dat@301", frequency=1000, n_jobs=n) for n in given]
    assert jobs_seen == [1, 1, 3, cores, max(cores - 1, 1), 1]
    assert all(result == results[0] for result in results)


@pytest.mark.parametrize("n_jobs, message", [(0, "^n_jobs 0 must be a whole number from 1 to 1024$"),
                                             (1025, "^n_jobs 1025 must be a whole number from 1 to 1024$")])
def test_n_jobs_refused(folder, n_jobs, message):
    with pytest.raises(ValueError, match=message):
        vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, n_jobs=n_jobs)


def test_jobs_is_the_old_name(folder, jobs_seen):
    with pytest.warns(DeprecationWarning, match="n_jobs"):
        old = vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=2)
    with pytest.warns(DeprecationWarning):
        vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=None)
    # Its None was every core.
    assert jobs_seen == [2, len(os.sched_getaffinity(0))]
    assert old == vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000)
    with pytest.raises(TypeError, match="not both"), pytest.warns(DeprecationWarning):
        vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=2, n_jobs=2)


AFFINITY_CHECK = """
import os, sys
import vexlan
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
seen = []
compute = vexlan._vexlan._report
vexlan._vexlan._report = lambda *a, **k: seen.append(k["jobs"]) or compute(*a, **k)
for n_jobs in (-1, -2):
    vexlan.report(od="od.dat@301", os="os.dat@301", frequency=1000, n_jobs=n_jobs)
print(seen)
"""


def test_every_core_is_every_core_the_process_may_use(folder):
    """Under an affinity of two cores, -1 is 2 and -2 is 1, whatever the machine has."""
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two cores to run on")
    done = subprocess.run([sys.executable, "-c", AFFINITY_CHECK], cwd=folder, capture_output=True, text=True,
                          env=os.environ, check=False)
    assert done.stdout == "[2, 1]\n", done.stderr
