"""The VEXLAN coefficient of two evoked responses, with the bits of vexlan.

    >>> import vexlan
    >>> vexlan.window_sizes(1000)
    (300, 60)
    >>> c = vexlan.coefficient(od, os, 1000)    # od, os: (N, 2) arrays, right then left
    >>> c, round(c, 2), c.bits
    (Coefficient(value=-0.6800189, bits='0xBF2E15B8', field=' -.68'), -0.68, '0xBF2E15B8')
    >>> vexlan.from_mne(evoked_od, evoked_os, right="O4", left="O3")
    >>> vexlan.report(od=["od.dat@301"], os=["os.dat@301"], frequency=1000, n_jobs=-1)

Each eye's window is the 0.3 s from the stimulus on, two channels: the
right hemisphere first, the left second.  Samples are taken as binary32,
as the data-file reader stores them: a float64 value is rounded to the
nearest binary32, a float32 value is used as it is, every zero is +0.
The coefficient is computed by the same code as in vexlan and
vexlan-report, so it has the same bits on the same samples.

Exceptions, each also one of Python's own:

    Error                     the base of vexlan's own
      Fault                   what vexlan stops with: number, message, file, row
        DataFault             ValueError: a data file's value or end (F6501,
                              F6103, ...), a sweep outside the recording, every
                              sweep rejected
        FloatingPointFault    FloatingPointError: M6101 (all products zero),
                              M6104 (a result beyond binary32)
        FileFault             OSError: a file that cannot be opened (F6414,
                              F6416, F6417), with errno, strerror, filename;
                              FileNotFoundFault, PermissionFault and
                              IsADirectoryFault are also FileNotFoundError,
                              PermissionError and IsADirectoryError
      RecordingError          ValueError: a recording that cannot be read as
                              asked (a channel, a stimulus, a header)
        RecordingFileError    OSError: its file cannot be opened; also
                              RecordingFileNotFoundError, RecordingPermissionError,
                              RecordingIsADirectoryError
    ValueError, TypeError     arguments refused before any computation

Every result and exception pickles and copies, so that it crosses
concurrent.futures.ProcessPoolExecutor and multiprocessing as it is.
"""

import errno as _errno
import numbers
import os as _os
import struct
import warnings

import numpy as np

from . import _vexlan

__all__ = [
    "Coefficient",
    "DataFault",
    "Error",
    "Fault",
    "FileFault",
    "FileNotFoundFault",
    "FloatingPointFault",
    "IsADirectoryFault",
    "PermissionFault",
    "Recording",
    "RecordingError",
    "RecordingFileError",
    "RecordingFileNotFoundError",
    "RecordingIsADirectoryError",
    "RecordingPermissionError",
    "coefficient",
    "from_mne",
    "read_recording",
    "report",
    "window_sizes",
]
__version__ = _vexlan.__version__

# Exceptions ------------------------------------------------------------------


class Error(Exception):
    """Base of the errors vexlan reports about recordings and computations.

    Catch it for every error of vexlan's own; each is also the Python
    exception that fits it (ValueError, FloatingPointError, OSError), so
    ``except OSError`` or ``except ValueError`` catch them too.

    Examples
    --------
    >>> try:
    ...     vexlan.read_recording("missing.dat", 1, 1000)
    ... except vexlan.Error as error:
    ...     print(type(error).__name__)
    FileNotFoundFault
    """


class Fault(Error):
    """What vexlan stops with, as an exception.

    Raised as one of its subclasses, by the kind of the number: DataFault,
    FloatingPointFault or FileFault.

    Parameters
    ----------
    number : str
        "M6101", "M6104", or a data file's "F6501", "F6103", ...
    message : str
        The text vexlan writes after "- ": "floating-point error: invalid".
    file : str or None
        The data file being read.
    row : int or None
        The data-file row being read.

    Attributes
    ----------
    number, message, file, row
        As given.

    Examples
    --------
    >>> str(vexlan.DataFault("F6501", "end of file encountered", "od.dat", 40))
    'F6501: end of file encountered (od.dat, row 40)'
    """

    def __init__(self, number, message, file=None, row=None):
        self.number = number
        self.message = message
        self.file = file
        self.row = row
        super().__init__(str(self))

    def __str__(self):
        where = ""
        if self.file is not None:
            where = f" ({self.file}, row {self.row})" if self.row else f" ({self.file})"
        return f"{self.number}: {self.message}{where}"

    def __repr__(self):
        return f"{type(self).__name__}({self.number!r}, {self.message!r}, {self.file!r}, {self.row!r})"

    # The arguments rather than the text: a copy or an unpickled fault is
    # built again from them.
    def __reduce__(self):
        return (type(self), (self.number, self.message, self.file, self.row))


class DataFault(Fault, ValueError):
    """A fault of the data: a data file's value or end, a sweep outside its
    recording (F6602), every sweep rejected (F6601).

    Examples
    --------
    >>> vexlan.read_recording("short.dat", 1, 1000)
    Traceback (most recent call last):
    vexlan.DataFault: F6501: end of file encountered (short.dat, row 3)
    """


class FloatingPointFault(Fault, FloatingPointError):
    """An arithmetic fault of the coefficient: M6101 (all products zero),
    M6104 (a result beyond binary32).

    Examples
    --------
    >>> flat = np.zeros((300, 2))
    >>> vexlan.coefficient(flat, flat, 1000)
    Traceback (most recent call last):
    vexlan.FloatingPointFault: M6101: floating-point error: invalid
    """


# The errno each opening fault stands for when the file itself no longer
# tells: F6416 file not found, F6414 access not allowed, F6417 too many open
# files, F6412 an open request refused as invalid.
_OPENING_ERRNO = {"F6416": _errno.ENOENT, "F6414": _errno.EACCES, "F6417": _errno.EMFILE, "F6412": _errno.EINVAL}


class FileFault(Fault, OSError):
    """A data file that cannot be opened (F6414, F6416, F6417), as an OSError.

    Parameters
    ----------
    number, message, file, row
        As for Fault.
    errno : int, optional
        Why, as os.strerror names it; by default the errno the number
        stands for (F6416: ENOENT).

    Attributes
    ----------
    errno, strerror, filename
        As OSError has them, filename the file.

    Examples
    --------
    >>> try:
    ...     vexlan.read_recording("missing.dat", 1, 1000)
    ... except FileNotFoundError as error:
    ...     print(error.filename, error.number)
    missing.dat F6416
    """

    def __init__(self, number, message, file=None, row=None, errno=None):
        Fault.__init__(self, number, message, file, row)
        code = errno if errno is not None else _OPENING_ERRNO.get(number, _errno.EIO)
        OSError.__init__(self, code, _os.strerror(code), file)

    def __reduce__(self):
        return (type(self), (self.number, self.message, self.file, self.row, self.errno))


class FileNotFoundFault(FileFault, FileNotFoundError):
    """A data file that does not exist (F6416), as a FileNotFoundError."""


class PermissionFault(FileFault, PermissionError):
    """A data file that may not be read (F6414), as a PermissionError."""


class IsADirectoryFault(FileFault, IsADirectoryError):
    """A folder named as a data file (F6414), as an IsADirectoryError."""


class RecordingError(Error, ValueError):
    """A recording that cannot be read as asked; the message names the file.

    A channel or stimulus it does not have, a header it cannot be read by,
    two rates where one is needed.

    Examples
    --------
    >>> vexlan.read_recording("n170.bdf", "face")   # no channel O4
    Traceback (most recent call last):
    vexlan.RecordingError: n170.bdf: no channel labelled "O4" (the channels are ...)
    """


class RecordingFileError(RecordingError, OSError):
    """A recording's file that cannot be opened, as an OSError.

    Parameters
    ----------
    message : str
        The message, naming the file.
    filename : str
        The file.
    errno : int, optional
        Why, as os.strerror names it (default: EIO).

    Attributes
    ----------
    message, errno, strerror, filename

    Examples
    --------
    >>> try:
    ...     vexlan.read_recording("missing.vhdr", 1)
    ... except FileNotFoundError as error:
    ...     print(error)
    missing.vhdr: cannot be opened
    """

    _errno = _errno.EIO

    def __init__(self, message, filename=None, errno=None):
        RecordingError.__init__(self, message)
        self.message = message
        code = errno if errno is not None else self._errno
        OSError.__init__(self, code, _os.strerror(code), filename)

    def __str__(self):
        return self.message

    def __repr__(self):
        return f"{type(self).__name__}({self.message!r}, {self.filename!r}, {self.errno!r})"

    def __reduce__(self):
        return (type(self), (self.message, self.filename, self.errno))


class RecordingFileNotFoundError(RecordingFileError, FileNotFoundError):
    """A recording's file that does not exist, as a FileNotFoundError."""

    _errno = _errno.ENOENT


class RecordingPermissionError(RecordingFileError, PermissionError):
    """A recording's file that may not be read, as a PermissionError."""

    _errno = _errno.EACCES


class RecordingIsADirectoryError(RecordingFileError, IsADirectoryError):
    """A folder named as a recording's file, as an IsADirectoryError."""

    _errno = _errno.EISDIR


# The class of a file that cannot be opened, by its errno.
_FILE_FAULTS = {_errno.ENOENT: FileNotFoundFault, _errno.EACCES: PermissionFault, _errno.EPERM: PermissionFault,
                _errno.EISDIR: IsADirectoryFault}
_RECORDING_FILE_ERRORS = {_errno.ENOENT: RecordingFileNotFoundError, _errno.EACCES: RecordingPermissionError,
                          _errno.EPERM: RecordingPermissionError, _errno.EISDIR: RecordingIsADirectoryError}

# How the library says a recording's file cannot be opened: "PATH: cannot be opened".
_CANNOT_BE_OPENED = ": cannot be opened"

# The command-line options a few of the library's messages name, as the
# parameters of this module.
_PARAMETER_WORDS = (("; give --frequency", "; give frequency"), ("with --resample HZ", "with resample=HZ"),
                    ("give --markers COLUMN", "give markers=COLUMN"))


def _in_python_words(message):
    for option, parameter in _PARAMETER_WORDS:
        message = message.replace(option, parameter)
    return message


def _opening_errno(path):
    """Why `path` cannot be opened for reading now, as an errno; None when it can."""
    if _os.path.isdir(path):
        return _errno.EISDIR
    try:
        # Without blocking on a FIFO, nor taking a terminal.
        fd = _os.open(path, _os.O_RDONLY | _os.O_NONBLOCK | _os.O_NOCTTY | _os.O_CLOEXEC)
    except OSError as error:
        return error.errno
    _os.close(fd)
    return None


def _fault(failure):
    """The exception of a failure of the compiled core, by its number."""
    message = _in_python_words(failure.message)
    if failure.refused:
        return ValueError(message)
    if failure.unreadable:
        if message.endswith(_CANNOT_BE_OPENED):
            path = message[: -len(_CANNOT_BE_OPENED)]
            code = _opening_errno(path)
            if code is not None:
                return _RECORDING_FILE_ERRORS.get(code, RecordingFileError)(message, path, code)
        return RecordingError(message)
    number, file, row = failure.number, failure.file or None, failure.row or None
    if number.startswith("M"):
        return FloatingPointFault(number, message, file, row)
    if number in _OPENING_ERRNO and file is not None:
        code = _opening_errno(file) or _OPENING_ERRNO[number]
        return _FILE_FAULTS.get(code, FileFault)(number, message, file, row, code)
    return DataFault(number, message, file, row)


# Results ---------------------------------------------------------------------


class Coefficient(float):
    """The VEXLAN coefficient: a float, with the bits and the field of vexlan.

    A Coefficient is the binary32 coefficient as a Python float (exactly),
    so that it computes, compares, rounds and averages as a number does:
    ``round(c, 2)``, ``c > 0``, ``np.mean(results)``,
    ``pd.Series(results)``.  Two coefficients are equal when their values
    are; compare ``bits`` to tell +0 from -0.

    Parameters
    ----------
    value : float
        The binary32 coefficient.
    bits : str
        Its binary32 bits, "0x3EBAC3A4".
    field : str
        The five characters vexlan shows, "  .36".

    Attributes
    ----------
    value : float
        The coefficient as a plain float.
    bits : str
        Its binary32 bits, "0x3EBAC3A4".
    field : str
        The five characters vexlan shows, "  .36".

    Examples
    --------
    >>> c = vexlan.coefficient(od, os, 1000)
    >>> c
    Coefficient(value=-0.6800189, bits='0xBF2E15B8', field=' -.68')
    >>> round(c, 2), c < 0, c.bits, c.field
    (-0.68, True, '0xBF2E15B8', ' -.68')
    """

    __slots__ = ("_bits", "_field")

    def __new__(cls, value, bits, field):
        self = super().__new__(cls, value)
        self._bits = bits
        self._field = field
        return self

    @property
    def value(self):
        return float(self)

    @property
    def bits(self):
        return self._bits

    @property
    def field(self):
        return self._field

    def __repr__(self):
        return f"Coefficient(value={np.float32(self)!r}, bits={self._bits!r}, field={self._field!r})"

    __str__ = __repr__

    def __reduce__(self):
        return (type(self), (float(self), self._bits, self._field))

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self


def _float_of_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def window_sizes(frequency):
    """The window sizes (N, M) at a sample frequency.

    N is the number of samples from the stimulus on that enter the
    coefficient (0.3 s), M the length of the trailing mean (0.06 s).

    Parameters
    ----------
    frequency : float
        The sample frequency in Hz, taken as the binary32 nearest to it, as
        vexlan stores the typed value (2000.00001 is 2000.0 and accepted).

    Returns
    -------
    tuple of int
        (N, M).

    Raises
    ------
    ValueError
        The frequency lies outside 100 to 2000 Hz (or is NaN).
    TypeError
        The frequency is not a real number.

    Examples
    --------
    >>> vexlan.window_sizes(1000)
    (300, 60)
    >>> vexlan.window_sizes(125)
    (37, 7)
    >>> vexlan.window_sizes(1999.99)
    (599, 120)
    """
    return _vexlan._window_sizes(_real("frequency", frequency))


_KINDS = "biuf"
_DEFAULT_CHANNELS = ("O4", "O3")


def _samples(name, values):
    """One channel's window as a 1-D float32 or float64 array, without a
    copy when it is one; any other real dtype converted, the window only."""
    array = np.asarray(values)
    dtype = array.dtype
    if dtype.kind not in _KINDS:
        raise TypeError(f"{name}: real samples are needed, not {dtype}")
    if array.ndim != 1:
        raise ValueError(f"{name}: a 1-D array is needed, not shape {array.shape}")
    # Native float32 and float64 by their type codes, which compare faster
    # than dtypes.
    if dtype.char not in ("f", "d") or not dtype.isnative:
        array = array.astype(np.float64)
    return array


def _label_key(label):
    """A channel label as labels compare: without the blanks and tabs around
    it, whatever its case, as the library's readers compare them."""
    return label.strip(" \t").lower()


def _labelled(eye, window, channels, n):
    """The (right, left) channels of an object with column labels (a pandas
    DataFrame), found by `channels`, each cut to the window's rows first."""
    columns = list(window.columns)
    sides = []
    for label, side in zip(channels, ("right", "left")):
        found = [c for c in columns if isinstance(c, str) and _label_key(c) == _label_key(label)]
        if len(found) != 1:
            what = "no column" if not found else f"{len(found)} columns"
            raise ValueError(f"{eye}: {what} {label!r} (channels={tuple(channels)!r}) in the columns {columns}")
        sides.append(_samples(f"{eye} {side}", np.asarray(window[found[0]])[:n]))
    return sides[0], sides[1]


def _channels(eye, window, channels, n):
    """An eye's window as its (right, left) channels, of at most `n` rows."""
    if isinstance(window, Recording):
        window = window.samples
    if window is None:
        raise TypeError(f"{eye}: a window is needed, not None")
    if hasattr(window, "columns") and not isinstance(window, np.ndarray):
        return _labelled(eye, window, channels, n)
    # A masked sample has no value to take; the data under the mask is not it.
    if np.ma.isMaskedArray(window):
        if np.ma.getmaskarray(window[:n]).any():
            raise ValueError(f"{eye}: masked samples have no value")
        window = np.ma.getdata(window)
    if isinstance(window, (list, tuple)) and len(window) == 2 and all(np.ndim(c) == 1 for c in window):
        return (_samples(f"{eye} right", np.asarray(window[0])[:n]),
                _samples(f"{eye} left", np.asarray(window[1])[:n]))
    array = np.asarray(window)
    if array.ndim != 2 or array.shape[1] != 2:
        hint = f"; for channels in rows pass {eye}.T" if array.ndim == 2 and array.shape[0] == 2 else ""
        raise ValueError(
            f"{eye}: an array of shape (N, 2), right then left, or two 1-D arrays is needed, "
            f"not shape {array.shape}{hint}"
        )
    # Column views of the window's rows: the samples are read where they
    # lie, and rows past the window are never converted.
    return _samples(f"{eye} right", array[:n, 0]), _samples(f"{eye} left", array[:n, 1])


def _channel_labels(channels):
    """(right, left) labels, checked for their form."""
    if isinstance(channels, str) or not hasattr(channels, "__len__") or len(channels) != 2:
        raise ValueError(f"channels must be two labels (right, left), not {channels!r}")
    for label in channels:
        if not isinstance(label, str):
            raise TypeError(f"channels: {label!r} is not a channel label (a str), but {type(label).__name__}")
    return tuple(channels)


def coefficient(od, os, frequency, channels=_DEFAULT_CHANNELS):
    """The VEXLAN coefficient of two windows, as vexlan computes it.

    Parameters
    ----------
    od, os : array_like, pandas.DataFrame or Recording
        Each eye's window from the stimulus on: an array of shape (R, 2),
        column 0 the right and column 1 the left hemisphere; or two 1-D
        arrays (right, left); or an object with column labels (a pandas
        DataFrame), whose channels are found by `channels`; or a
        Recording.  R must be at least N of window_sizes(frequency); rows
        past N are not used (nor converted), as the rows after the window
        in a data file.
    frequency : float
        The sample frequency in Hz (see window_sizes).
    channels : tuple of str, default ("O4", "O3")
        The (right, left) column labels of a labelled window, matched
        without regard to case and to blanks around them; unused for
        arrays, whose columns are right then left.

    Returns
    -------
    Coefficient
        A float, with its bits and field.

    Raises
    ------
    FloatingPointFault
        All products zero (M6101), a result beyond binary32 (M6104).
    ValueError
        A shape, too few rows, NaN or a magnitude above the largest
        binary32 (no data file can hold them), a masked sample, a label
        no column has, a frequency outside 100 to 2000 Hz.
    TypeError
        Samples that are not real numbers, a window of None, a frequency
        that is not a number.

    Notes
    -----
    Samples are taken as binary32: float64 (and any other real dtype,
    first converted to float64) rounded to the nearest binary32, float32
    as it is; arrays of either are read in place, with any strides.  The
    GIL is released while the coefficient is computed.

    Examples
    --------
    >>> od = [(k % 5, k % 2) for k in range(1, 31)]
    >>> os = [(k % 3, k % 4) for k in range(1, 31)]
    >>> vexlan.coefficient(od, os, 100)
    Coefficient(value=0.36477387, bits='0x3EBAC3A4', field='  .36')
    >>> frame = pandas.DataFrame(od, columns=["O3", "O4"])    # left first
    >>> vexlan.coefficient(frame, os, 100)                    # O4 is still the right
    """
    frequency = _real("frequency", frequency)
    channels = _channel_labels(channels)
    n, _ = window_sizes(frequency)
    od_right, od_left = _channels("od", od, channels, n)
    os_right, os_left = _channels("os", os, channels, n)
    bits, field, failure = _vexlan._coefficient(od_right, od_left, os_right, os_left, frequency)
    if failure is not None:
        raise _fault(failure)
    return Coefficient(_float_of_bits(bits), f"0x{bits:08X}", field)


class Recording:
    """One eye's window as vexlan-report reads it from a recording.

    Made by read_recording; np.asarray(recording) is its samples, and it
    may stand for a window wherever coefficient() takes one.  Two are equal
    when every attribute is; it pickles and copies.

    Parameters
    ----------
    samples, row, sweeps, rejected, frequency, window_samples, averaging_samples, path, stimulus
        The attributes below; samples is copied as float32 and made
        read-only.

    Attributes
    ----------
    samples : numpy.ndarray
        (N, 2) float32, read-only, right then left, row 0 the stimulus row
        (or the average of the sweeps' windows).
    right, left : numpy.ndarray
        Its two columns.
    row : int or None
        The stimulus row (1 is the file's first row or sample); None for
        an average of sweeps.
    sweeps, rejected : int
        Sweeps averaged and sweeps left out by reject (1 and 0 for a
        single window).
    frequency : float
        The sample frequency in Hz (binary32) of the window.
    window_samples, averaging_samples : int
        N and M of window_sizes(frequency).
    path : str
        The file, as given.
    stimulus : int or str
        The stimulus, as given.

    Examples
    --------
    >>> od = vexlan.read_recording("od.dat", 301, 1000)
    >>> od
    Recording('od.dat', stimulus 301: row 301, 300 samples at 1000.0 Hz)
    >>> od.samples.shape, od.row, od.sweeps
    ((300, 2), 301, 1)
    """

    __slots__ = ("samples", "row", "sweeps", "rejected", "frequency", "window_samples", "averaging_samples",
                 "path", "stimulus")

    def __init__(self, samples, row, sweeps, rejected, frequency, window_samples, averaging_samples, path,
                 stimulus):
        samples = np.array(samples, dtype=np.float32)
        samples.flags.writeable = False
        self.samples = samples
        self.row = row
        self.sweeps = sweeps
        self.rejected = rejected
        self.frequency = frequency
        self.window_samples = window_samples
        self.averaging_samples = averaging_samples
        self.path = path
        self.stimulus = stimulus

    def _fields(self):
        return tuple(getattr(self, name) for name in self.__slots__)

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

    def __eq__(self, other):
        if not isinstance(other, Recording):
            return NotImplemented
        mine, theirs = self._fields(), other._fields()
        return np.array_equal(mine[0], theirs[0]) and mine[1:] == theirs[1:]

    __hash__ = None

    def __reduce__(self):
        return (Recording, self._fields())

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
    channels = _channel_labels(channels)
    if markers is not None and not isinstance(markers, str):
        raise TypeError(f"markers must be a channel or column label, not {type(markers).__name__}")
    if marker_mask is not None and (isinstance(marker_mask, bool) or not isinstance(marker_mask, numbers.Integral)):
        raise TypeError(f"marker_mask must be an integer, not {type(marker_mask).__name__}")
    if marker_mask is not None and not 1 <= marker_mask <= 0xFFFFFFFF:
        raise ValueError(f"marker mask {marker_mask} must be from 1 to 4294967295")
    return (_number("frequency", frequency), channels, markers,
            None if marker_mask is None else int(marker_mask), _number("reject", reject),
            _number("resample", resample))


def _path(name, path):
    if not isinstance(path, (str, _os.PathLike)):
        raise TypeError(f"{name} must be a file name (str or os.PathLike), not {type(path).__name__}")
    path = _os.fspath(path)
    if not isinstance(path, str):
        raise TypeError(f"{name} must be a file name as text, not {type(path).__name__}")
    return path


def _stimulus(stimulus):
    """A row number or a text; the compiled module checks the row."""
    if isinstance(stimulus, bool):
        raise TypeError("stimulus must be a row number or a text, not a bool")
    if isinstance(stimulus, (numbers.Integral, str)):
        return stimulus
    raise TypeError(f"stimulus must be a row number or a text, not {type(stimulus).__name__}")


def _is_pair(recording):
    """Whether `recording` is one (file, stimulus) tuple: two items, a file
    name and a row number or a text without "@", which no "FILE@STIMULUS"
    lacks."""
    return (isinstance(recording, tuple) and len(recording) == 2
            and isinstance(recording[0], (str, _os.PathLike))
            and (isinstance(recording[1], numbers.Integral) and not isinstance(recording[1], bool)
                 or isinstance(recording[1], str) and "@" not in recording[1]))


def _recording(eye, recording):
    """'FILE@STIMULUS' as a text, or (file, stimulus)."""
    if isinstance(recording, (str, _os.PathLike)):
        return _path(eye, recording)
    if isinstance(recording, tuple) and len(recording) == 2:
        return (_path(f"{eye} file", recording[0]), _stimulus(recording[1]))
    raise TypeError(f"{eye}: 'FILE@STIMULUS' or (file, stimulus) is needed, not {recording!r}")


def _recordings(eye, recordings):
    """One eye's recordings: one recording, or a sequence of them."""
    if isinstance(recordings, (str, _os.PathLike)) or _is_pair(recordings):
        recordings = [recordings]
    elif isinstance(recordings, (bytes, dict)) or not hasattr(recordings, "__iter__"):
        raise TypeError(f"{eye}: a recording or a list of recordings is needed, not {type(recordings).__name__}")
    return [_recording(eye, recording) for recording in recordings]


def read_recording(path, stimulus, frequency=None, channels=_DEFAULT_CHANNELS, markers=None, reject=None,
                   resample=None, marker_mask=None):
    """One eye's window from a recording, read as vexlan-report reads it.

    Parameters
    ----------
    path : str or os.PathLike
        A text data file (two columns, right then left), a table with a
        header line of channel labels (CSV or TSV), an EDF, EDF+, BDF or
        BDF+ recording, told apart by the file's start, or a BrainVision
        header (a name ending in ".vhdr").
    stimulus : int or str
        The stimulus row (1 is the first row or sample), or a text as
        vexlan-report takes it: "face" (the first annotation "face"),
        "face#2" (the second), "+1.5" (seconds from the start), and for an
        average of sweeps "face#all", "face#2-5", "301,655" (rows),
        "2#all" (every row a table's marker column marks 2).
    frequency : float or str, optional
        The sample frequency in Hz; None takes an EDF/BDF file's own rate;
        a text is read by vexlan's number rules; with resample, the rate
        of text recordings.
    channels : tuple of str, default ("O4", "O3")
        (right, left) labels of the channels or table columns, matched
        without regard to case and to blanks around them; each may be a
        difference, ("O4-Fz", "O3-Fz"), computed exactly and rounded once
        to binary32.
    markers : str, optional
        The channel or table column whose codes mark stimuli.
    reject : float or str, optional
        Sweeps whose peak-to-peak value in either channel exceeds this
        (data units) are left out of the average.
    resample : float or str, optional
        Convert the recording to this rate (100 to 2000 Hz) first.
    marker_mask : int, optional
        The bits of the marker channel's values that carry the codes
        (default: 0xFFFF for a BDF "Status" channel, every bit otherwise).

    Returns
    -------
    Recording
        The window, its row, sweeps and rate.

    Raises
    ------
    DataFault
        A data file's stop ("F6501", "end of file encountered", file,
        row), a sweep outside the recording (F6602), every sweep rejected
        (F6601).
    FileFault
        A data file that cannot be opened: FileNotFoundFault (also a
        FileNotFoundError), PermissionFault, IsADirectoryFault.
    RecordingError
        A recording that cannot be read as asked (RecordingFileError, an
        OSError, when its file cannot be opened).
    ValueError
        A value refused ("frequency is missing", a stimulus row outside 1
        to 2147483647, a channel label that is none).
    TypeError
        An argument of the wrong type, named.

    Notes
    -----
    A text data file is read as vexlan reads the OD file at the start of a
    session: rows 1 to the window's last row, each by the data-file rules,
    a value a row leaves out carrying the one before (0 before the first
    row).  An average is, for each sample and channel, the sum of the
    sweeps' values in onset order in double over their number, rounded
    once to binary32.  Recordings are only read, never created or changed.

    Examples
    --------
    >>> vexlan.read_recording("od.dat", 301, 1000).samples.shape
    (300, 2)
    >>> vexlan.read_recording("n170.bdf", "face", channels=("TP10", "TP9")).row
    58
    >>> vexlan.read_recording("n170.bdf", "face#all", channels=("TP10", "TP9")).sweeps
    103
    """
    path = _path("path", path)
    read = _vexlan._read_recording(path, _stimulus(stimulus),
                                   *_reading(frequency, channels, markers, marker_mask, reject, resample))
    if read["failure"] is not None:
        raise _fault(read["failure"])
    return Recording(read["samples"], None if read["averaged"] else read["row"], read["sweeps"], read["rejected"],
                     read["frequency"], read["window_samples"], read["averaging_samples"], path, stimulus)


# What report's jobs=None meant before n_jobs: every core.
_UNSET = object()


def _cores():
    """The cores this process may run on."""
    try:
        return len(_os.sched_getaffinity(0))
    except AttributeError:  # no affinity on this system
        return _os.cpu_count() or 1


def _n_jobs(name, n_jobs):
    """Pairs computed at a time, as MNE and joblib count them: None is 1, -1
    every core the process may use, -2 all but one, and so on (at least 1)."""
    if n_jobs is None:
        return 1
    if isinstance(n_jobs, bool) or not isinstance(n_jobs, numbers.Integral):
        raise TypeError(f"{name} must be an integer or None, not {type(n_jobs).__name__}")
    n_jobs = int(n_jobs)
    if n_jobs < 0:
        return min(max(_cores() + 1 + n_jobs, 1), _vexlan._max_jobs)
    return n_jobs


def report(od, os, frequency=None, channels=_DEFAULT_CHANNELS, markers=None, reject=None, resample=None,
           n_jobs=None, marker_mask=None, *, jobs=_UNSET):
    """What vexlan-report --json gives for these recordings, as Python objects.

    Parameters
    ----------
    od, os : recording or sequence of recordings
        The recordings of each eye; every OD x OS pair is computed as a
        fresh vexlan session computes it.  A recording is a text
        "FILE@STIMULUS" (split at the last "@"), an os.PathLike of that
        text, or a tuple (file, stimulus), the stimulus an int or a text
        as read_recording takes it.  A bare 2-tuple is one (file,
        stimulus) recording when its second item is an int or a text
        without "@"; any other tuple or list holds recordings:
        ("a.dat@301", "b.dat@301") is two.
    frequency : float or str, optional
        The sample frequency in Hz; None when every recording is EDF/BDF
        of one rate.
    channels, markers, reject, resample, marker_mask
        How recordings are read, as for read_recording.
    n_jobs : int or None, default None
        Pairs computed at a time, as MNE counts them: None is 1, -1 every
        core the process may use (its CPU affinity), -2 all but one, ...;
        at most 1024.  The results do not depend on it.
    jobs : int or None
        Deprecated name of n_jobs (its None was every core).

    Returns
    -------
    dict
        "frequency", "pairs", "mean", "min" and "max"; each pair has "od"
        and "os" ({"file", "row"}) and either "coefficient",
        "coefficient_bits" and "field" or "error" ({"number", "message",
        "file", "row"}): a failed pair does not raise.  The binary32
        numbers (the frequency, each coefficient, min, max) are the
        Python floats of those binary32 values, so that a coefficient
        equals coefficient(...); "mean" is the double the report gives.

    Raises
    ------
    ValueError
        Wrong arguments; the message names the parameter ("frequency is
        missing", "no od recording given").
    RecordingError
        A recording that cannot be read as asked (RecordingFileError when
        its file cannot be opened).
    TypeError
        An argument of the wrong type, named.

    Notes
    -----
    The report is computed by the library's own call, with typed values
    rather than a command line or JSON: it is there in a build without a
    JSON library too, and gives the same numbers as vexlan-report.

    Examples
    --------
    >>> result = vexlan.report(od="od.dat@301", os=("os.dat", 301), frequency=1000)
    >>> result["pairs"][0]["field"]
    ' -.68'
    >>> vexlan.report(od=["od.dat@301", "od.dat@1"], os="os.dat@301", frequency=1000, n_jobs=-1)["min"]
    -0.6800189018249512
    """
    jobs_name = "n_jobs"
    if jobs is not _UNSET:
        warnings.warn("report(jobs=...) is deprecated: use n_jobs (None is 1, -1 every core)",
                      DeprecationWarning, stacklevel=2)
        if n_jobs is not None:
            raise TypeError("report() takes n_jobs or its old name jobs, not both")
        jobs_name, n_jobs = "jobs", -1 if jobs is None else jobs
    eyes = [_recordings("od", od), _recordings("os", os)]
    result, failure = _vexlan._report(*eyes, *_reading(frequency, channels, markers, marker_mask, reject, resample),
                                       jobs=_n_jobs(jobs_name, n_jobs), jobs_name=jobs_name)
    if failure is not None:
        raise _fault(failure)
    return result


# MNE-Python ------------------------------------------------------------------


def _channel_label(name, label):
    if not isinstance(label, str):
        raise TypeError(f"{name} must be a channel label (a str), not {type(label).__name__}")
    return label


def _channel_index(evoked, label, role):
    wanted = _label_key(label)
    found = [i for i, name in enumerate(evoked.ch_names) if _label_key(name) == wanted]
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
        # MNE's mean of no epochs is NaN with NumPy's warnings: said here instead.
        with warnings.catch_warnings(), np.errstate(invalid="ignore", divide="ignore"):
            warnings.simplefilter("ignore", RuntimeWarning)
            evoked = response.average(picks=names, method="mean")
        if evoked.nave < 1:
            raise ValueError(f"{eye}: the Epochs hold no epoch: there is nothing to average")
        return evoked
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

    Parameters
    ----------
    od, os : mne.Evoked or mne.Epochs
        Each eye's response; Epochs are first averaged in MNE's way
        (Epochs.average(picks=[right, left], method="mean"): for each time
        point the float64 mean over the epochs).
    right, left : str
        The labels of the right and the left hemisphere channel, matched
        without regard to case and to blanks around them.

    Returns
    -------
    Coefficient
        As coefficient() gives it.

    Raises
    ------
    ValueError
        A label no channel (or two) has, a channel MNE does not keep in
        volts, a response that starts after time 0 or is too short, two
        sampling rates, Epochs without an epoch, a rate outside 100 to
        2000 Hz.
    TypeError
        A response that is not MNE's, a label that is not a str.
    FloatingPointFault
        As coefficient() raises it.

    Notes
    -----
    The window is the 0.3 s from time 0 (the stimulus) at the responses'
    sampling rate (info["sfreq"], which both must share, taken as binary32
    as window_sizes does).  MNE keeps EEG in volts; the coefficient is
    computed on microvolts, the values the data files of vexlan hold: each
    sample is MNE's float64 value times 1e6, rounded to the nearest
    binary32.

    Examples
    --------
    >>> raw = mne.io.read_raw_bdf("n170.bdf")
    >>> events, ids = mne.events_from_annotations(raw)
    >>> epochs = mne.Epochs(raw, events, ids, tmin=-0.1, tmax=0.4, baseline=None)
    >>> vexlan.from_mne(epochs["face"], epochs["house"], right="TP10", left="TP9")
    Coefficient(value=-0.43987742, bits='0xBEE1379D', field=' -.44')
    """
    right = _channel_label("right", right)
    left = _channel_label("left", left)
    od = _evoked("od", od, right, left)
    os = _evoked("os", os, right, left)
    frequency = float(od.info["sfreq"])
    if np.float32(os.info["sfreq"]) != np.float32(frequency):
        raise ValueError(f"od is sampled at {frequency:g} Hz, os at {os.info['sfreq']:g} Hz")
    return coefficient(
        _window_of("od", od, right, left, frequency), _window_of("os", os, right, left, frequency), frequency
    )
