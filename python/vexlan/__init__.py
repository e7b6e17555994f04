"""The VEXLAN coefficient of two evoked responses, with the bits of vexlan.

    >>> import vexlan
    >>> vexlan.window_sizes(1000)
    (300, 60)
    >>> vexlan.coefficient(od, os, 1000)        # od, os: (N, 2) arrays, right then left
    Coefficient(value=-0.6800189, bits='0xBF2E15B8', field=' -.68')
    >>> vexlan.from_mne(evoked_od, evoked_os, right="O4", left="O3")
    >>> vexlan.report(od=["od.dat@301"], os=["os.dat@301"], frequency=1000)

Each eye's window is the 0.3 s from the stimulus on, two channels: the
right hemisphere first, the left second.  Samples are taken as binary32,
as the data-file reader stores them: a float64 value is rounded to the
nearest binary32, a float32 value is used as it is, every zero is +0.
The coefficient is computed by the same code as in vexlan and
vexlan-report, so it has the same bits on the same samples.

Exceptions: vexlan.Fault for what vexlan stops with (an arithmetic fault
such as M6101, or a data file's F-number), vexlan.RecordingError for a
recording that cannot be read as asked, ValueError and TypeError for
arguments that are wrong before any computation (a shape, a NaN, too few
samples, a sample frequency outside 100 to 2000 Hz).
"""

import numbers
import os as _os
import struct

import numpy as np

from . import _vexlan

__all__ = [
    "Coefficient",
    "Error",
    "Fault",
    "Recording",
    "RecordingError",
    "coefficient",
    "from_mne",
    "read_recording",
    "report",
    "window_sizes",
]
__version__ = _vexlan.__version__


class Error(Exception):
    """Base of the errors vexlan reports about recordings and computations."""


class Fault(Error):
    """What vexlan stops with, as an exception.

    number   "M6101", "M6104", or a data file's "F6501", "F6103", ...
    message  the text vexlan writes after "- ": "floating-point error: invalid"
    file     the data file being read, or None
    row      the data-file row being read, or None
    """

    def __init__(self, number, message, file=None, row=None):
        self.number = number
        self.message = message
        self.file = file
        self.row = row
        where = ""
        if file is not None:
            where = f" ({file}, row {row})" if row else f" ({file})"
        super().__init__(f"{number}: {message}{where}")


class RecordingError(Error):
    """A recording that cannot be read as asked; the message names the file."""


def _fault(failure):
    """The exception of a failure of the compiled core, by its number."""
    if failure.refused:
        return ValueError(failure.message)
    if failure.unreadable:
        return RecordingError(failure.message)
    return Fault(failure.number, failure.message, failure.file or None, failure.row or None)


class Coefficient(tuple):
    """The VEXLAN coefficient: value, bits and field.

    value  a Python float holding the binary32 coefficient exactly
    bits   its binary32 bits, "0x3EBAC3A4"
    field  the five characters vexlan shows, "  .36"
    """

    __slots__ = ()

    def __new__(cls, value, bits, field):
        return super().__new__(cls, (value, bits, field))

    value = property(lambda self: self[0])
    bits = property(lambda self: self[1])
    field = property(lambda self: self[2])

    def __float__(self):
        return self[0]

    def __repr__(self):
        return f"Coefficient(value={np.float32(self[0])!r}, bits={self[1]!r}, field={self[2]!r})"



def _float_of_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def window_sizes(frequency):
    """The window sizes (N, M) at a sample frequency in Hz.

    N is the number of samples from the stimulus on that enter the
    coefficient (0.3 s), M the length of the trailing mean (0.06 s).  The
    frequency is taken as the binary32 nearest to it, as vexlan stores the
    typed value (2000.00001 is 2000.0 and accepted); it must lie within 100
    to 2000 Hz.

        window_sizes(1000)      -> (300, 60)
        window_sizes(125)       -> (37, 7)
        window_sizes(1999.99)   -> (599, 120)
    """
    return _vexlan._window_sizes(_real("frequency", frequency))


_KINDS = "biuf"


def _samples(name, values):
    """One channel as a 1-D float32 or float64 array, without a copy when it is one."""
    array = np.asarray(values)
    if array.dtype.kind not in _KINDS:
        raise TypeError(f"{name}: real samples are needed, not {array.dtype}")
    if array.dtype not in (np.float32, np.float64):
        array = array.astype(np.float64)
    if array.ndim != 1:
        raise ValueError(f"{name}: a 1-D array is needed, not shape {array.shape}")
    return array


def _channels(eye, window):
    """An eye's window as its (right, left) channels."""
    if isinstance(window, Recording):
        window = window.samples
    if window is None:
        raise TypeError(f"{eye}: a window is needed, not None")
    # A masked sample has no value to take; the data under the mask is not it.
    if np.ma.isMaskedArray(window):
        if np.ma.getmaskarray(window).any():
            raise ValueError(f"{eye}: masked samples have no value")
        window = np.ma.getdata(window)
    if isinstance(window, (list, tuple)) and len(window) == 2 and all(np.ndim(c) == 1 for c in window):
        return _samples(f"{eye} right", window[0]), _samples(f"{eye} left", window[1])
    array = np.asarray(window)
    if array.ndim != 2 or array.shape[1] != 2:
        hint = f"; for channels in rows pass {eye}.T" if array.ndim == 2 and array.shape[0] == 2 else ""
        raise ValueError(
            f"{eye}: an array of shape (N, 2), right then left, or two 1-D arrays is needed, "
            f"not shape {array.shape}{hint}"
        )
    # Column views: the samples are read where they lie.
    return _samples(f"{eye} right", array[:, 0]), _samples(f"{eye} left", array[:, 1])


def coefficient(od, os, frequency):
    """The VEXLAN coefficient of two windows, as vexlan computes it.

    od, os     each eye's window from the stimulus on: an array of shape
               (R, 2), column 0 the right and column 1 the left hemisphere,
               or two 1-D arrays (right, left), or a Recording; R must be at
               least N of window_sizes(frequency), and rows past N are not
               used, as the rows after the window in a data file
    frequency  the sample frequency in Hz (see window_sizes)

    Samples are taken as binary32: float64 (and any other real dtype, first
    converted to float64) rounded to the nearest binary32, float32 as it
    is; arrays of either are read in place, with any strides.  NaN, and a
    magnitude above the largest binary32, raise ValueError, as no data file
    can hold them.  All products zero (0/0) raises Fault M6101, a result
    beyond binary32 Fault M6104.  The GIL is released while the coefficient
    is computed.

        od = [(k % 5, k % 2) for k in range(1, 31)]
        os = [(k % 3, k % 4) for k in range(1, 31)]
        coefficient(od, os, 100)
          -> Coefficient(value=0.36477387, bits='0x3EBAC3A4', field='  .36')
    """
    frequency = _real("frequency", frequency)
    od_right, od_left = _channels("od", od)
    os_right, os_left = _channels("os", os)
    bits, field, failure = _vexlan._coefficient(od_right, od_left, os_right, os_left, frequency)
    if failure is not None:
        raise _fault(failure)
    return Coefficient(_float_of_bits(bits), f"0x{bits:08X}", field)


class Recording:
    """One eye's window as vexlan-report reads it from a recording.

    samples            (N, 2) float32 array, right then left, row 0 the
                       stimulus row (or the average of the sweeps' windows);
                       np.asarray(recording) gives it
    right, left        its two columns
    row                the stimulus row (1 is the file's first row or
                       sample); None for an average of sweeps
    sweeps, rejected   sweeps averaged and sweeps left out by reject (1 and
                       0 for a single window)
    frequency          the sample frequency in Hz (binary32) of the window
    window_samples     N, averaging_samples M
    path, stimulus     as given
    """

    __slots__ = ("samples", "row", "sweeps", "rejected", "frequency", "window_samples", "averaging_samples",
                 "path", "stimulus")

    def __init__(self, read, path, stimulus):
        samples = read["samples"]
        samples.flags.writeable = False
        self.samples = samples
        self.row = None if read["averaged"] else read["row"]
        self.sweeps = read["sweeps"]
        self.rejected = read["rejected"]
        self.frequency = read["frequency"]
        self.window_samples = read["window_samples"]
        self.averaging_samples = read["averaging_samples"]
        self.path = path
        self.stimulus = stimulus

    @property
    def right(self):
        return self.samples[:, 0]

    @property
    def left(self):
        return self.samples[:, 1]

    def __array__(self, dtype=None):
        return self.samples if dtype is None else self.samples.astype(dtype)

    def __len__(self):
        return len(self.samples)

    def __repr__(self):
        where = f"row {self.row}" if self.row is not None else f"average of {self.sweeps} sweeps"
        return (
            f"Recording({self.path!r}, stimulus {self.stimulus!r}: {where}, "
            f"{self.window_samples} samples at {np.float32(self.frequency)!r} Hz)"
        )


def _number(name, value):
    """A number of how recordings are read: None, a text (read by vexlan's
    own number rules, "1e3", "2.5+2") or a real number."""
    if value is None or isinstance(value, str):
        return value
    return _real(name, value)


def _reading(frequency, channels, markers, marker_mask, reject, resample):
    """How recordings are read, as the compiled module takes it."""
    if isinstance(channels, str) or len(channels) != 2:
        raise ValueError(f"channels must be two labels (right, left), not {channels!r}")
    for label in channels:
        if not isinstance(label, str):
            raise ValueError(f"channels: {label!r} is not a channel label")
    if markers is not None and not isinstance(markers, str):
        raise TypeError(f"markers must be a channel or column label, not {type(markers).__name__}")
    if marker_mask is not None and (isinstance(marker_mask, bool) or not isinstance(marker_mask, numbers.Integral)):
        raise TypeError(f"marker_mask must be an integer, not {type(marker_mask).__name__}")
    if marker_mask is not None and not 1 <= marker_mask <= 0xFFFFFFFF:
        raise ValueError(f"marker mask {marker_mask} must be from 1 to 4294967295")
    return (_number("frequency", frequency), tuple(channels), markers,
            None if marker_mask is None else int(marker_mask), _number("reject", reject),
            _number("resample", resample))


def _recording(eye, recording):
    """'FILE@STIMULUS' or (file, stimulus), with the file as a text."""
    if isinstance(recording, (str, _os.PathLike)):
        return _os.fspath(recording)
    if isinstance(recording, tuple) and len(recording) == 2:
        return (_os.fspath(recording[0]), _stimulus(recording[1]))
    raise TypeError(f"{eye}: 'FILE@STIMULUS' or (file, stimulus) is needed, not {recording!r}")


def _stimulus(stimulus):
    """A row number or a text; the compiled module checks the row."""
    if isinstance(stimulus, bool):
        raise TypeError("stimulus must be a row number or a text, not a bool")
    if isinstance(stimulus, (numbers.Integral, str)):
        return stimulus
    raise TypeError(f"stimulus must be a row number or a text, not {type(stimulus).__name__}")


def read_recording(path, stimulus, frequency=None, channels=("O4", "O3"), markers=None, reject=None,
                   resample=None, marker_mask=None):
    """One eye's window from a recording, read as vexlan-report reads it.

    path       a text data file (two columns, right then left), a table with
               a header line of channel labels (CSV or TSV), an EDF, EDF+,
               BDF or BDF+ recording, told apart by the file's start, or a
               BrainVision header (a name ending in ".vhdr")
    stimulus   the stimulus row (1 is the first row or sample), or a text as
               vexlan-report takes it: "face" (the first annotation "face"),
               "face#2" (the second), "+1.5" (seconds from the start), and
               for an average of sweeps "face#all", "face#2-5", "301,655"
               (rows), "2#all" (every row a table's marker column marks 2)
    frequency  the sample frequency in Hz; None takes an EDF/BDF file's own
               rate; a text is read by vexlan's number rules; with resample,
               the rate of text recordings
    channels   (right, left) labels of the channels or table columns,
               matched without regard to case and to blanks around them;
               each may be a difference, ("O4-Fz", "O3-Fz"), computed
               exactly and rounded once to binary32
    markers    the channel or table column whose codes mark stimuli
    reject     sweeps whose peak-to-peak value in either channel exceeds
               this (data units) are left out of the average
    resample   convert the recording to this rate (100 to 2000 Hz) first
    marker_mask  the bits of the marker channel's values that carry the
               codes (default: 0xFFFF for a BDF "Status" channel, every bit
               otherwise)

    A text data file is read as vexlan reads the OD file at the start of a
    session: rows 1 to the window's last row, each by the data-file rules,
    a value a row leaves out carrying the one before (0 before the first
    row).  An average is, for each sample and channel, the sum of the
    sweeps' values in onset order in double over their number, rounded once
    to binary32.  Returns a Recording.  A data file's stop raises Fault
    ("F6501", "end of file encountered", file, row), and so do a sweep
    outside the recording (F6602) and every sweep rejected (F6601); a
    recording that cannot be read as asked raises RecordingError.
    Recordings are only read, never created or changed.

        read_recording("od.dat", 301, 1000).samples.shape   -> (300, 2)
        read_recording("n170.bdf", "face", channels=("TP10", "TP9")).row -> 58
        read_recording("n170.bdf", "face#all", channels=("TP10", "TP9")).sweeps -> 103
    """
    read = _vexlan._read_recording(_os.fspath(path), _stimulus(stimulus),
                                   *_reading(frequency, channels, markers, marker_mask, reject, resample))
    if read["failure"] is not None:
        raise _fault(read["failure"])
    return Recording(read, _os.fspath(path), stimulus)


def report(od, os, frequency=None, channels=("O4", "O3"), markers=None, reject=None, resample=None,
           jobs=None, marker_mask=None):
    """What vexlan-report --json gives for these recordings, as Python objects.

    od, os     the recordings of each eye: 'FILE@STIMULUS' texts or
               (file, stimulus) pairs, one or a list; every OD x OS pair
               is computed as a fresh vexlan session computes it
    frequency  the sample frequency in Hz; None when every recording is
               EDF/BDF of one rate
    channels, markers, reject, resample, marker_mask
               how recordings are read, as for read_recording
    jobs       pairs computed at a time (default: the number of cores)

    A dict with "frequency", "pairs", "mean", "min" and "max"; each pair
    has "od" and "os" ({"file", "row"}) and either "coefficient",
    "coefficient_bits" and "field" or "error" ({"number", "message", "file",
    "row"}): a failed pair does not raise.  The binary32 numbers of the
    report (the frequency, each coefficient, min, max) are the Python floats
    of those binary32 values, so that a coefficient equals
    coefficient(...).value; "mean" is the double the report gives.  What
    ends vexlan-report's run raises: ValueError for wrong arguments (the
    message names the parameter: "frequency is missing"), RecordingError
    for an EDF/BDF recording that cannot be read as asked.  The report is
    computed by the library's own call, not through JSON: it needs no JSON
    library.

        report(od="od.dat@301", os="os.dat@301", frequency=1000)["pairs"][0]["field"]
          -> ' -.68'
    """
    eyes = []
    for eye, recordings in (("od", od), ("os", os)):
        if isinstance(recordings, (str, _os.PathLike)) or (
            isinstance(recordings, tuple) and len(recordings) == 2 and not isinstance(recordings[1], tuple)
        ):
            recordings = [recordings]
        eyes.append([_recording(eye, recording) for recording in recordings])
    if jobs is None:
        jobs = _os.cpu_count() or 1
    if isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral):
        raise ValueError(f"jobs must be a whole number from 1 to 1024, not {jobs!r}")
    result, failure = _vexlan._report(*eyes, *_reading(frequency, channels, markers, marker_mask, reject, resample),
                                       int(jobs))
    if failure is not None:
        raise _fault(failure)
    return result


def _channel_index(evoked, label, role):
    wanted = label.strip().casefold()
    found = [i for i, name in enumerate(evoked.ch_names) if name.strip().casefold() == wanted]
    if len(found) != 1:
        what = "no channel" if not found else f"{len(found)} channels"
        raise ValueError(f"{role} {label!r}: {what} of that name in {evoked.ch_names}")
    return found[0]


# FIFF's code of the unit volt, in which MNE keeps EEG channels.
_FIFF_UNIT_V = 107


def _evoked(eye, response, right, left):
    import mne

    if isinstance(response, mne.BaseEpochs):
        names = [response.ch_names[_channel_index(response, label, role)] for label, role in ((right, "right"), (left, "left"))]
        return response.average(picks=names, method="mean")
    if isinstance(response, mne.Evoked):
        return response
    raise TypeError(f"{eye}: an mne.Evoked or mne.Epochs is needed, not {type(response).__name__}")


def _window_of(eye, evoked, right, left, frequency):
    """The (right, left) channels of an evoked response from time 0, in microvolts."""
    n, _ = window_sizes(frequency)
    indices = []
    for label, role in ((right, "right"), (left, "left")):
        index = _channel_index(evoked, label, role)
        unit = int(evoked.info["chs"][index]["unit"])
        if unit != _FIFF_UNIT_V:
            raise ValueError(f"{eye}: channel {evoked.ch_names[index]!r} is not in volts (FIFF unit {unit})")
        indices.append(index)
    # evoked.first is the sample number of the first time point: time 0 is
    # the sample -first of the data.
    start = -int(evoked.first)
    if start < 0:
        raise ValueError(f"{eye}: the evoked response starts at {evoked.tmin:g} s, after time 0")
    available = evoked.data.shape[1] - start
    if available < n:
        raise ValueError(
            f"{eye}: {available} samples from time 0, the window at {frequency:g} Hz needs {n} "
            f"(to {n / frequency:g} s)"
        )
    # MNE holds volts; the data files, and so the coefficient's bits, hold
    # microvolts.
    window = evoked.data[indices, start : start + n] * 1e6
    return window[0], window[1]


def from_mne(od, os, right="O4", left="O3"):
    """The VEXLAN coefficient of two MNE evoked responses.

    od, os       mne.Evoked, or mne.Epochs, which are first averaged in
                 MNE's way (Epochs.average(picks=[right, left], method=
                 "mean"): for each time point the float64 mean over the
                 epochs)
    right, left  the labels of the right and the left hemisphere channel,
                 matched without regard to case and to blanks around them

    The window is the 0.3 s from time 0 (the stimulus) at the responses'
    sampling rate (info["sfreq"], which both must share, taken as binary32
    as window_sizes does).  MNE keeps EEG in volts; the coefficient is
    computed on microvolts, the values the data files of vexlan hold: each
    sample is MNE's float64 value times 1e6, rounded to the nearest
    binary32.  A channel that MNE does not keep in volts raises ValueError.
    Returns a Coefficient, or raises as coefficient() does.

        raw = mne.io.read_raw_bdf("n170.bdf")
        events, ids = mne.events_from_annotations(raw)
        epochs = mne.Epochs(raw, events, ids, tmin=-0.1, tmax=0.4, baseline=None)
        from_mne(epochs["face"], epochs["house"], right="TP10", left="TP9")
    """
    od = _evoked("od", od, right, left)
    os = _evoked("os", os, right, left)
    frequency = float(od.info["sfreq"])
    if np.float32(os.info["sfreq"]) != np.float32(frequency):
        raise ValueError(f"od is sampled at {frequency:g} Hz, os at {os.info['sfreq']:g} Hz")
    return coefficient(
        _window_of("od", od, right, left, frequency), _window_of("os", os, right, left, frequency), frequency
    )
