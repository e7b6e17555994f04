"""vexlan.read_recording: windows as vexlan-report reads them, from text data
files, the real recordings and their EDF/BDF fixtures, and the errors."""

import shutil

import numpy as np
import pytest

import vexlan
from conftest import EXAMPLES, N170_ROWS, N170_TEXT, P300_ROWS, P300_TEXT, needs, real_recordings, run_report


@pytest.fixture
def examples(tmp_path):
    for name in ("od.dat", "os.dat"):
        shutil.copy(EXAMPLES / name, tmp_path)
    return tmp_path


def test_example_window(examples):
    od = vexlan.read_recording(examples / "od.dat", 301, 1000)
    # An independent reading of the plain two-column file.
    expected = np.loadtxt(examples / "od.dat", max_rows=600, dtype=np.float64)[300:].astype(np.float32)
    assert od.samples.dtype == np.float32 and od.samples.shape == (300, 2)
    assert np.array_equal(od.samples, expected)
    assert np.array_equal(np.asarray(od), expected)
    assert np.array_equal(od.right, expected[:, 0]) and np.array_equal(od.left, expected[:, 1])
    assert (od.row, od.frequency, od.window_samples, od.averaging_samples) == (301, 1000.0, 300, 60)
    assert len(od) == 300
    with pytest.raises(ValueError):
        od.samples[0, 0] = 1  # the window is read-only


@pytest.mark.parametrize("frequency", ["1e3", "2000.00001", 1000.0, np.float32(1000)])
def test_frequency_as_text_or_number(examples, frequency):
    n = vexlan.read_recording(examples / "od.dat", 1, frequency).window_samples
    assert n == (600 if str(frequency).startswith("2000") else 300)


def _real_pairs(rows_file, count):
    """(row, marker) of the first stimuli of each marker in the real recording."""
    rows = np.loadtxt(real_recordings() / rows_file, dtype=np.int64)
    return [tuple(map(int, r)) for marker in (1, 2) for r in rows[rows[:, 1] == marker][:count]]


@pytest.mark.parametrize("text, rows_file", [(N170_TEXT, N170_ROWS), (P300_TEXT, P300_ROWS)])
def test_real_recordings_against_vexlan_report(tmp_path, text, rows_file):
    """Each marker-1 stimulus as OD against each marker-2 stimulus as OS, at 256 Hz."""
    shutil.copy(real_recordings() / text, tmp_path / "rec.txt")
    stimuli = _real_pairs(rows_file, 3)
    od_rows = [row for row, marker in stimuli if marker == 1]
    os_rows = [row for row, marker in stimuli if marker == 2]
    arguments = [a for row in od_rows for a in ("--od", f"rec.txt@{row}")]
    arguments += [a for row in os_rows for a in ("--os", f"rec.txt@{row}")]
    status, report, stderr = run_report("--frequency", "256", *arguments, cwd=tmp_path)
    assert status == 0, stderr
    windows = {row: vexlan.read_recording(tmp_path / "rec.txt", row, 256) for row in od_rows + os_rows}
    for pair in report["pairs"]:
        result = vexlan.coefficient(windows[pair["od"]["row"]], windows[pair["os"]["row"]], 256)
        assert (result.bits, result.field) == (pair["coefficient_bits"], pair["field"])


def test_bdf_fixture_holds_the_text_files_values(edf_fixtures):
    """n170.bdf keeps the N170 text file's values: the same windows, bit for bit."""
    text = real_recordings() / N170_TEXT
    for stimulus, row in (("face", 58), ("face#2", 237), ("house", 658)):
        bdf = vexlan.read_recording(edf_fixtures / "n170.bdf", stimulus, channels=("tp10 ", "TP9"))
        assert (bdf.row, bdf.frequency, bdf.window_samples) == (row, 256.0, 76)
        assert bdf.stimulus == stimulus
        assert np.array_equal(bdf.samples, vexlan.read_recording(text, row, 256).samples)
    assert vexlan.read_recording(edf_fixtures / "n170.bdf", "+2.5", channels=("TP10", "TP9")).row == 641


def test_carried_values_start_from_zero(tmp_path):
    """A value the first row leaves out is 0, as at the start of a session."""
    rows = [",2.5"] + [f"{k} {-k}" for k in range(2, 40)]
    (tmp_path / "a.dat").write_text("\n".join(rows) + "\n")
    (tmp_path / "b.dat").write_text("1 1\n" + "\n".join(rows) + "\n")
    a = vexlan.read_recording(tmp_path / "a.dat", 1, 100)
    assert a.samples[0].tolist() == [0.0, 2.5]
    # The row before supplies it when there is one.
    b = vexlan.read_recording(tmp_path / "b.dat", 2, 100)
    assert b.samples[0].tolist() == [1.0, 2.5]


def _data_file_faults():
    rows = "".join(f"{k} {k % 7}\n" for k in range(1, 40))
    return [
        ("end of file", rows, 20, "F6501", "end of file encountered", 40),
        ("heading line", "right left\n" + rows, 1, "F6103", "invalid REAL", 1),
        ("overflow", rows.replace("12 5", "12 1e39"), 1, "F6104", "REAL math overflow", 12),
        ("quoted text", rows.replace("3 3", "'x' 3"), 1, "F6504", "invalid number in list-directed input", 3),
        ("empty file", "", 1, "F6501", "end of file encountered", 1),
    ]


@pytest.mark.parametrize("name, content, row, number, message, fault_row", _data_file_faults(),
                         ids=[case[0] for case in _data_file_faults()])
def test_data_file_faults(tmp_path, monkeypatch, name, content, row, number, message, fault_row):
    path = tmp_path / "od.dat"
    path.write_text(content)
    with pytest.raises(vexlan.Fault) as raised:
        vexlan.read_recording(path, row, 100)
    fault = raised.value
    assert (fault.number, fault.message, fault.file, fault.row) == (number, message, str(path), fault_row)
    # vexlan-report gives the same fault for the same file and row.
    monkeypatch.chdir(tmp_path)
    status, report, _ = run_report("--frequency", "100", "--od", f"{path}@{row}", "--os", f"{path}@{row}")
    error = report["pairs"][0]["error"]
    assert (error["number"], error["message"], error["row"]) == (number, message, fault_row)


def test_a_missing_file_is_not_created(tmp_path):
    with pytest.raises(vexlan.Fault) as raised:
        vexlan.read_recording(tmp_path / "none.dat", 1, 1000)
    assert (raised.value.number, raised.value.message) == ("F6416", "file not found")
    assert str(raised.value) == f"F6416: file not found ({tmp_path / 'none.dat'})"
    assert not (tmp_path / "none.dat").exists()


def test_edf_problems(edf_fixtures):
    bdf = edf_fixtures / "n170.bdf"
    cases = [
        (dict(stimulus="face"), "O4"),  # default channels: not in this recording
        (dict(stimulus="nothing", channels=("TP10", "TP9")), "nothing"),
        (dict(stimulus="face#99999", channels=("TP10", "TP9")), "face"),
        (dict(stimulus="face", frequency=512, channels=("TP10", "TP9")), "256"),
    ]
    for arguments, named in cases:
        with pytest.raises(vexlan.RecordingError) as raised:
            vexlan.read_recording(bdf, **arguments)
        assert str(bdf) in str(raised.value) and named in str(raised.value), (arguments, str(raised.value))


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(stimulus=0, frequency=1000), ValueError, "from 1 to 2147483647"),
        (dict(stimulus=2**31, frequency=1000), ValueError, "from 1 to 2147483647"),
        (dict(stimulus="x", frequency=1000), ValueError, "stimulus row"),
        (dict(stimulus=1.5, frequency=1000), TypeError, "stimulus"),
        (dict(stimulus=True, frequency=1000), TypeError, "stimulus"),
        (dict(stimulus=1), ValueError, "frequency"),
        (dict(stimulus=1, frequency=99), ValueError, "outside 100 to 2000 Hz"),
        (dict(stimulus=1, frequency="abc"), ValueError, "not a number"),
        (dict(stimulus=1, frequency=1000, channels="O4"), ValueError, "two labels"),
        (dict(stimulus=1, frequency=1000, channels=("O4", "")), ValueError, "not a channel label"),
        (dict(stimulus=1, frequency=1000, channels=("O4", "O3,O1")), ValueError, "not a channel label"),
    ],
)
def test_refused_arguments(examples, arguments, error, message):
    with pytest.raises(error, match=message):
        vexlan.read_recording(examples / "od.dat", **arguments)


# The messages name read_recording's parameters, never vexlan-report's options.
@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(stimulus=1), "frequency is missing"),
        (dict(stimulus=1, frequency=99), "frequency 99 Hz lies outside 100 to 2000 Hz; resample converts other rates"),
        (dict(stimulus=1, frequency=1000, reject=-1), "reject -1 must be a positive number (in data units)"),
        (dict(stimulus=1, frequency=1000, markers=""), "markers needs a channel or column label"),
        (dict(stimulus=-5, frequency=1000), "the stimulus row must be a whole number from 1 to 2147483647, not -5"),
        (dict(stimulus="1,0", frequency=1000),
         "recording '{path}@1,0': stimulus \"1,0\": a list of rows is ROW,ROW,... with every row from 1 to 2147483647"),
    ],
)
def test_messages_name_the_parameters(examples, arguments, message):
    with pytest.raises(ValueError) as raised:
        vexlan.read_recording(examples / "od.dat", **arguments)
    assert str(raised.value) == message.format(path=examples / "od.dat")


N170_CSV = "N170_subject2_session1_data_2018-04-15-21.18.48.csv"
TP = ("TP10", "TP9")


def _independent_average(marker, reject=None):
    """The N170 text file's windows at every stimulus of `marker`, their
    binary32 values summed in onset order in double over their number,
    rounded once; with `reject`, sweeps whose peak-to-peak in either channel
    exceeds it left out."""
    text = np.loadtxt(real_recordings() / N170_TEXT, dtype=np.float64).astype(np.float32)
    rows = np.loadtxt(real_recordings() / N170_ROWS, dtype=np.int64)
    total, kept, rejected = np.zeros((76, 2)), 0, 0
    for row in rows[rows[:, 1] == marker, 0]:
        sweep = text[row - 1 : row - 1 + 76].astype(np.float64)
        if reject is not None and (sweep.max(axis=0) - sweep.min(axis=0) > reject).any():
            rejected += 1
            continue
        total += sweep
        kept += 1
    return (total / kept).astype(np.float32), kept, rejected


@pytest.mark.parametrize("reject", [None, 100])
def test_averages_of_sweeps(edf_fixtures, tmp_path, reject):
    """face#all of the BDF fixture, and every row marked 2 in the CSV: the
    same average, bit for bit, as an independent sum."""
    shutil.copy(real_recordings() / N170_CSV, tmp_path / "n170.csv")
    expected, kept, rejected = _independent_average(2, reject)
    for path, stimulus, options in (
        (edf_fixtures / "n170.bdf", "face#all", {}),
        (tmp_path / "n170.csv", "2#all", dict(frequency=256, markers="Marker0")),
    ):
        average = vexlan.read_recording(path, stimulus, channels=TP, reject=reject, **options)
        assert (average.row, average.sweeps, average.rejected) == (None, kept, rejected)
        assert np.array_equal(average.samples, expected)
    assert (kept, rejected) == ((103, 0) if reject is None else (101, 2))


def test_rows_of_a_text_file_averaged(tmp_path):
    rows = np.loadtxt(real_recordings() / N170_ROWS, dtype=np.int64)[:3, 0]
    shutil.copy(real_recordings() / N170_TEXT, tmp_path / "n170.txt")
    average = vexlan.read_recording(tmp_path / "n170.txt", ",".join(map(str, rows)), 256)
    singles = [vexlan.read_recording(tmp_path / "n170.txt", int(row), 256).samples.astype(np.float64) for row in rows]
    assert average.sweeps == 3
    assert np.array_equal(average.samples, ((singles[0] + singles[1] + singles[2]) / 3).astype(np.float32))


def test_a_resampled_recording(edf_fixtures):
    needs("RESAMPLE")
    resampled = vexlan.read_recording(edf_fixtures / "n170.bdf", "face", channels=TP, resample=1000)
    assert (resampled.frequency, resampled.window_samples, resampled.row) == (1000.0, 300, 224)


def test_sweep_failures_are_faults(edf_fixtures):
    with pytest.raises(vexlan.Fault) as raised:
        vexlan.read_recording(edf_fixtures / "n170.bdf", "face#all", channels=TP, reject=0.001)
    assert (raised.value.number, raised.value.message) == ("F6601", "every sweep rejected")
    assert raised.value.file == str(edf_fixtures / "n170.bdf")
