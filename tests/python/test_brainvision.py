"""BrainVision recordings written by another program (MNE-Python's test
files, tests/data/peer/) read by vexlan and by MNE-Python: every sample of
every voltage channel, differences of channels, and the markers."""

import re

import numpy as np
import pytest

import vexlan
from conftest import SOURCE

mne = pytest.importorskip("mne", reason="needs MNE-Python (Debian: python3-mne)")
mne.set_log_level("ERROR")

PEER = SOURCE / "tests" / "data" / "peer" / "brainvision"
HEADERS = ["test.vhdr", "testv2.vhdr"]
# The window at 1000 Hz: 300 samples from its stimulus row.
WINDOW = 300


def _window_or_row(path, stimulus, channels=("FP1", "FP2")):
    """(the Recording or None, the stimulus row): a window past the end of
    the data is refused, with the row it would start at in the message."""
    try:
        recording = vexlan.read_recording(path, stimulus, channels=channels)
        return recording, recording.row
    except vexlan.RecordingError as error:
        found = re.search(r"\(row (\d+)\): the window ends at row", str(error))
        if not found:
            raise
        return None, int(found.group(1))


def _all_samples(path, right, left):
    """Every sample of the two sides, window by window."""
    samples = np.zeros((7900, 2), dtype=np.float32)
    for row in [*range(1, 7900 - WINDOW + 1, WINDOW), 7900 - WINDOW + 1]:
        samples[row - 1 : row - 1 + WINDOW] = vexlan.read_recording(path, row, channels=(right, left)).samples
    return samples


@pytest.fixture(scope="module", params=HEADERS)
def recording(request):
    path = PEER / request.param
    return path, mne.io.read_raw_brainvision(path, preload=True)


def test_every_sample_as_mne_reads_it(recording):
    """MNE's value (volts) times 1e6, rounded to binary32, is vexlan's."""
    path, raw = recording
    assert raw.info["sfreq"] == 1000 and raw.n_times == 7900
    # The channels in volts: test.vhdr's last six are in other units (MNE
    # keeps testv2.vhdr's last four as misc channels, their values in volts).
    names = raw.ch_names[:26] if path.name == "test.vhdr" else raw.ch_names
    for right, left in zip(names[0::2], names[1::2]):
        expected = (raw.get_data(picks=[right, left]).T * 1e6).astype(np.float32)
        np.testing.assert_array_equal(_all_samples(path, right, left), expected, err_msg=f"{right}, {left}")


def test_differences_of_channels(recording):
    path, raw = recording
    data = raw.get_data(picks=["FP1", "Fz", "O1", "O2"]) * 1e6
    expected = np.column_stack([data[0] - data[1], data[2] - data[3]]).astype(np.float32)
    np.testing.assert_array_equal(_all_samples(path, "FP1-Fz", "O1-O2"), expected)


def test_non_voltage_channels_are_refused():
    with pytest.raises(vexlan.RecordingError, match='channel "CP6": unit "µS" is not a voltage'):
        vexlan.read_recording(PEER / "test.vhdr", 1, channels=("FP1", "CP6"))


def test_markers_are_mnes_annotations(recording):
    """Each annotation of MNE's, TYPE/DESCRIPTION and its K-th occurrence,
    is the stimulus at the row of its onset."""
    path, raw = recording
    samples = _all_samples(path, "FP1", "FP2")
    seen = {}
    checked = 0
    for onset, description in zip(raw.annotations.onset, raw.annotations.description):
        if description == "New Segment/":  # no description: not a stimulus
            continue
        seen[description] = seen.get(description, 0) + 1
        row = round(onset * raw.info["sfreq"]) + 1
        window, found = _window_or_row(path, f"{description}#{seen[description]}")
        assert found == row, description
        # The description alone names it too, when no other type has it.
        text = description.split("/", 1)[1]
        if sum(d.split("/", 1)[1] == text for d in raw.annotations.description) == 1:
            assert _window_or_row(path, f"{text}#1")[1] == row
        if window is not None:
            np.testing.assert_array_equal(window.samples, samples[row - 1 : row - 1 + WINDOW])
        checked += 1
    assert checked == len(raw.annotations) - 1


def test_stimulus_of_every_occurrence(recording):
    path, raw = recording
    count = sum(d == "Stimulus/S253" for d in raw.annotations.description)
    average = vexlan.read_recording(path, "Stimulus/S253#all", channels=("FP1", "FP2"))
    assert count == 2 and average.sweeps == count


def test_example_session():
    """The example session's BrainVision recording read as MNE reads it."""
    path = SOURCE / "examples" / "vep.vhdr"
    raw = mne.io.read_raw_brainvision(path, preload=True)
    channels = ("O4-Fz", "O3-Fz")
    for stimulus, row in (("Stimulus/S  1", 301), ("S  2", 1501)):
        window = vexlan.read_recording(path, stimulus, channels=channels)
        assert window.row == row
        data = raw.get_data(picks=["O4", "O3", "Fz"])[:, row - 1 : row - 1 + window.window_samples] * 1e6
        expected = np.column_stack([data[0] - data[2], data[1] - data[2]]).astype(np.float32)
        np.testing.assert_array_equal(window.samples, expected)
