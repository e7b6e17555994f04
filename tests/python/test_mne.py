"""vexlan.from_mne: evoked responses built with MNE-Python, and the BDF
fixture read and averaged by MNE, against the data files' bits."""

import numpy as np
import pytest

import mne
import vexlan
from conftest import EXAMPLES, N170_ROWS, N170_TEXT, real_recordings

mne.set_log_level("ERROR")


def evoked_from_rows(rows, sfreq, stimulus_row, names=("O4", "O3")):
    """An EvokedArray of data-file rows (microvolts), time 0 at the stimulus row."""
    info = mne.create_info(list(names), sfreq, ch_types="eeg")
    return mne.EvokedArray(np.asarray(rows, dtype=np.float64).T * 1e-6, info, tmin=-(stimulus_row - 1) / sfreq)


@pytest.fixture(scope="module")
def example_rows():
    return np.loadtxt(EXAMPLES / "od.dat", max_rows=700), np.loadtxt(EXAMPLES / "os.dat", max_rows=700)


def test_example_evoked_responses(example_rows):
    """The example recordings as MNE holds them (volts): vexlan-report's bits."""
    od_rows, os_rows = example_rows
    od = evoked_from_rows(od_rows, 1000, 301)
    os = evoked_from_rows(os_rows, 1000, 301)
    assert od.times[300] == 0
    assert vexlan.from_mne(od, os).bits == "0xBF2E15B8"


@pytest.mark.parametrize(
    "change, bits",
    [
        # The window starts at time 0, not at the first sample.
        (lambda od: evoked_from_rows(od.data.T * 1e6, 1000, 1), None),
        # Channels exchanged: the exact negative.
        (lambda od: evoked_from_rows(od.data.T[:, ::-1] * 1e6, 1000, 301), "0x3F2E15B8"),
        # Labels matched without regard to case and blanks, in any order.
        (lambda od: evoked_from_rows(od.data.T[:, ::-1] * 1e6, 1000, 301, names=(" o3", "o4 ")), "0xBF2E15B8"),
    ],
)
def test_what_the_window_depends_on(example_rows, change, bits):
    od = change(evoked_from_rows(example_rows[0], 1000, 301))
    result = vexlan.from_mne(od, evoked_from_rows(example_rows[1], 1000, 301))
    if bits is None:
        assert result.bits != "0xBF2E15B8"
    else:
        assert result.bits == bits


def test_values_are_taken_in_microvolts():
    """A constant difference of 1 uV at 1000 Hz leaves every detrended value
    5 x 2^-24, from which the coefficient is computed; the same response in
    volts (1e-6) leaves other residues."""
    rows = np.column_stack([np.ones(400), np.zeros(400)])
    other = np.column_stack([np.sin(np.arange(400) / 9), np.zeros(400)])
    od = evoked_from_rows(rows, 1000, 1)
    os = evoked_from_rows(other, 1000, 1)
    in_microvolts = vexlan.coefficient(rows, other, 1000)
    assert vexlan.from_mne(od, os).bits == in_microvolts.bits
    assert vexlan.coefficient(rows * 1e-6, other * 1e-6, 1000).bits != in_microvolts.bits


def test_epochs_are_averaged_in_mne(example_rows):
    """Epochs of three sweeps: their float64 mean, rounded once to binary32."""
    od_rows, os_rows = example_rows
    sweeps = np.stack([od_rows[:400], od_rows[100:500] * 0.5, od_rows[200:600] - 3])
    info = mne.create_info(["Fz", "O3", "O4"], 1000, ch_types="eeg")
    data = np.stack([np.stack([s[:, 0] * 0, s[:, 1], s[:, 0]]) for s in sweeps]) * 1e-6
    epochs = mne.EpochsArray(data, info, tmin=-0.05, baseline=None)
    average = (sweeps[0] + sweeps[1] + sweeps[2]) / 3
    expected = vexlan.coefficient(average[50:], os_rows[300:], 1000)
    os = evoked_from_rows(os_rows, 1000, 301)
    assert vexlan.from_mne(epochs, os).bits == expected.bits
    assert vexlan.from_mne(epochs.average(), os).bits == expected.bits


def _averaged_text_windows(marker, count):
    """The N170 text file's average over the first `count` stimuli of
    `marker`, summed in onset order in double, rounded once to binary32."""
    text = np.loadtxt(real_recordings() / N170_TEXT, dtype=np.float64)
    rows = np.loadtxt(real_recordings() / N170_ROWS, dtype=np.int64)
    stimulus_rows = rows[rows[:, 1] == marker][:count, 0]
    total = np.zeros((76, 2))
    for row in stimulus_rows:
        total += text[row - 1 : row - 1 + 76]
    return (total / len(stimulus_rows)).astype(np.float32), len(stimulus_rows)


def test_bdf_fixture_read_and_averaged_in_mne(edf_fixtures):
    raw = mne.io.read_raw_bdf(edf_fixtures / "n170.bdf", preload=True)
    events, ids = mne.events_from_annotations(raw)
    epochs = mne.Epochs(raw, events, ids, tmin=-0.1, tmax=0.4, baseline=None, preload=True)
    face, face_count = _averaged_text_windows(2, len(epochs["face"]))
    house, house_count = _averaged_text_windows(1, len(epochs["house"]))
    assert (face_count, house_count) == (len(epochs["face"]), len(epochs["house"]))
    result = vexlan.from_mne(epochs["face"], epochs["house"], right="TP10", left="TP9")
    assert result.bits == vexlan.coefficient(face, house, 256).bits
    # One sweep each: the rows vexlan-report reads for face and house.
    single = vexlan.from_mne(epochs["face"][0], epochs["house"][0], right="TP10", left="TP9")
    od = vexlan.read_recording(edf_fixtures / "n170.bdf", "face", channels=("TP10", "TP9"))
    os = vexlan.read_recording(edf_fixtures / "n170.bdf", "house", channels=("TP10", "TP9"))
    assert single.bits == vexlan.coefficient(od, os, 256).bits


def _refused():
    rows = np.column_stack([np.sin(np.arange(400) / 9), np.cos(np.arange(400) / 7)])
    good = evoked_from_rows(rows, 1000, 101)
    misc = good.copy()
    misc.set_channel_types({"O4": "misc"})
    misc.info["chs"][0]["unit"] = 0
    return [
        ("no such channel", good, dict(right="O2"), ValueError, "right 'O2': no channel"),
        ("two of that label", evoked_from_rows(rows[:, [0, 1, 1]], 1000, 101, ("O4", "O3", " o3")), {},
         ValueError, "left 'O3': 2 channels"),
        ("starts after time 0", evoked_from_rows(rows, 1000, 101).crop(tmin=0.01), {}, ValueError, "after time 0"),
        ("too short", evoked_from_rows(rows, 1000, 101).crop(tmax=0.2), {}, ValueError,
         "201 samples from time 0, the window at 1000 Hz needs 300"),
        ("not in volts", misc, {}, ValueError, "not in volts"),
        ("rate outside the range", evoked_from_rows(np.tile(rows, (6, 1)), 2048, 101), {}, ValueError,
         "outside 100 to 2000 Hz"),
        ("not MNE", rows, {}, TypeError, "mne.Evoked or mne.Epochs"),
    ]


@pytest.mark.parametrize("name, od, labels, error, message", _refused(), ids=[case[0] for case in _refused()])
def test_refused_responses(name, od, labels, error, message):
    rows = np.column_stack([np.sin(np.arange(400) / 5), np.cos(np.arange(400) / 3)])
    os = evoked_from_rows(rows, od.info["sfreq"] if hasattr(od, "info") else 1000, 101)
    with pytest.raises(error, match=message):
        vexlan.from_mne(od, os, **labels)


def test_both_at_one_rate():
    rows = np.column_stack([np.sin(np.arange(700) / 9), np.cos(np.arange(700) / 7)])
    with pytest.raises(ValueError, match="od is sampled at 1000 Hz, os at 500 Hz"):
        vexlan.from_mne(evoked_from_rows(rows, 1000, 1), evoked_from_rows(rows, 500, 1))


def _biosemi_bdf(path, patient, status=None):
    """A BDF as BioSemi's acquisition software writes one, byte by byte: the
    number of records "  1     " with leading blanks, "24BIT" in the
    reserved field, 72 EEG channels at the full 24-bit range (in uV) and a
    Status channel; 256 samples of each in one 1 s record."""
    labels = [f"{bank}{k}" for bank in "AB" for k in range(1, 33)] + [f"EXG{k}" for k in range(1, 9)] + ["Status"]
    n = len(labels)

    def fields(values, width):
        return b"".join(v.encode("latin-1").ljust(width) for v in values)

    header = b"\xffBIOSEMI" + patient.ljust(80) + fields(["Startdate X X X X"], 80) + b"01.01.2001.00.00"
    header += fields([str(256 * (n + 1))], 8) + fields(["24BIT"], 44)
    header += b"  1     " + fields(["1"], 8) + fields([str(n)], 4)
    header += fields(labels, 16) + fields([""] * n, 80) + fields(["uV"] * (n - 1) + ["Boo"], 8)
    header += fields(["-262144"] * (n - 1) + ["-8388608"], 8) + fields(["262143"] * (n - 1) + ["8388607"], 8)
    header += fields(["-8388608"] * n, 8) + fields(["8388607"] * n, 8) + fields([""] * n, 80)
    header += fields(["256"] * n, 8) + fields([""] * n, 32)
    digital = np.random.default_rng(7).integers(-8388608, 8388608, size=(n, 256))
    if status is not None:
        digital[-1] = status
    samples = (digital.astype("<i4").view(np.uint8).reshape(n, 256, 4)[:, :, :3]).tobytes()
    path.write_bytes(header + samples)
    return labels


@pytest.mark.parametrize("patient", [b"Patient M\xfcller", b"Patient M\xc3\xbcller"], ids=["latin-1", "utf-8"])
def test_biosemi_bdf_reads_as_mne_reads_it(tmp_path, patient):
    """MNE-Python's samples (volts) times 1e6, rounded to binary32, are the
    samples vexlan reads from the same file (in every build: no library
    reads EDF/BDF files)."""
    path = tmp_path / "biosemi.bdf"
    labels = _biosemi_bdf(path, patient)
    raw = mne.io.read_raw_bdf(path, preload=True)
    assert raw.ch_names == labels and raw.info["sfreq"] == 256
    for right, left in [("A1", "B32"), ("EXG8", "A17")]:
        recording = vexlan.read_recording(path, 1, channels=(right, left))
        count = recording.window_samples
        expected = (raw.get_data(picks=[right, left])[:, :count].T * 1e6).astype(np.float32)
        np.testing.assert_array_equal(np.asarray(recording), expected)


def test_status_codes_and_derived_channels_as_mne_reads_them(tmp_path):
    """The markers of BioSemi's Status channel are MNE's events of its low
    16 bits (the amplifier's upper bits change without a stimulus), and a
    derived channel is MNE's difference of the two channels."""
    status = np.full(256, 0x7F0000)
    status[10:14] |= 11
    status[14:16] = 0x3F0000 | 11  # the amplifier's bits change, the code is held
    status[60] |= 22
    status[61] |= 23  # straight from one code to another
    status[90:95] |= 11
    status[140:] |= 0x105
    status = np.where(status >= 0x800000, status - 0x1000000, status)
    path = tmp_path / "status.bdf"
    _biosemi_bdf(path, b"X", status)
    raw = mne.io.read_raw_bdf(path, preload=True)
    events = mne.find_events(raw, stim_channel="Status", initial_event=True, consecutive=True, mask=0xFFFF,
                             mask_type="and", shortest_event=1)
    assert [code for _, _, code in events] == [11, 22, 23, 11, 261]
    seen = {}
    for sample, _, code in events:
        seen[code] = seen.get(code, 0) + 1
        recording = vexlan.read_recording(path, f"{code}#{seen[code]}", frequency=256, channels=("A1", "A2"),
                                          markers="Status")
        assert recording.row == sample + 1
    derived = vexlan.read_recording(path, 1, channels=("A1-EXG1", "B32-EXG1"))
    volts = raw.get_data(picks=["A1", "B32", "EXG1"])[:, :derived.window_samples]
    expected = (np.stack([volts[0] - volts[2], volts[1] - volts[2]]).T * 1e6).astype(np.float32)
    np.testing.assert_array_equal(np.asarray(derived), expected)

