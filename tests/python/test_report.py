"""vexlan.report: vexlan-report --json as Python objects, pair for pair."""

import shutil
import struct

import pytest

import vexlan
from conftest import EXAMPLES, N170_TEXT, needs, real_recordings, run_report


@pytest.fixture(autouse=True)
def report_needs_json():
    """vexlan.report is built on the JSON report: a build without JSON refuses it."""
    needs("JSON")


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
        (dict(od=[], os="os.dat@301", frequency=1000), ValueError, "--od"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=2001), ValueError, "outside 100 to 2000 Hz"),
        (dict(od="od.dat@301", os="os.dat@301", frequency=1000, jobs=0), ValueError, "jobs"),
        (dict(od=[301], os="os.dat@301", frequency=1000), TypeError, "FILE@STIMULUS"),
    ],
)
def test_refused_arguments(folder, arguments, error, message):
    with pytest.raises(error, match=message):
        vexlan.report(**arguments)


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
