# The types of the package vexlan (vexlan/__init__.py over the compiled
# _vexlan), for mypy and the editors:
#
#   c: Coefficient = vexlan.coefficient(od, os, 1000)   -> a float with .bits, .field
#   vexlan.report(od=("od.dat", 301), os=["os.dat@301"], frequency=1000, n_jobs=-1)["pairs"]
import os as _os
from typing import Any, Iterable, SupportsFloat, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str
__all__: list[str]

_Path = Union[str, _os.PathLike[str]]
_Stimulus = Union[int, str]
# A recording: "FILE@STIMULUS", or (file, stimulus).
RecordingSpec = Union[_Path, Tuple[_Path, _Stimulus]]
# What an eye takes in report(): one recording, or a sequence of them.
Recordings = Union[RecordingSpec, Iterable[RecordingSpec]]
_Number = Union[SupportsFloat, str, None]
_Channels = Tuple[str, str]

class Error(Exception): ...

class Fault(Error):
    number: str
    message: str
    file: str | None
    row: int | None
    def __init__(self, number: str, message: str, file: str | None = ..., row: int | None = ...) -> None: ...

class DataFault(Fault, ValueError): ...
class FloatingPointFault(Fault, FloatingPointError): ...

class FileFault(Fault, OSError):
    def __init__(self, number: str, message: str, file: str | None = ..., row: int | None = ...,
                 errno: int | None = ...) -> None: ...

class FileNotFoundFault(FileFault, FileNotFoundError): ...
class PermissionFault(FileFault, PermissionError): ...
class IsADirectoryFault(FileFault, IsADirectoryError): ...
class RecordingError(Error, ValueError): ...

class RecordingFileError(RecordingError, OSError):
    message: str
    def __init__(self, message: str, filename: str | None = ..., errno: int | None = ...) -> None: ...

class RecordingFileNotFoundError(RecordingFileError, FileNotFoundError): ...
class RecordingPermissionError(RecordingFileError, PermissionError): ...
class RecordingIsADirectoryError(RecordingFileError, IsADirectoryError): ...

class Coefficient(float):
    def __new__(cls, value: float, bits: str, field: str) -> Coefficient: ...
    @property
    def value(self) -> float: ...
    @property
    def bits(self) -> str: ...
    @property
    def field(self) -> str: ...

class Recording:
    samples: npt.NDArray[np.float32]
    row: int | None
    sweeps: int
    rejected: int
    frequency: float
    window_samples: int
    averaging_samples: int
    path: str
    stimulus: _Stimulus
    def __init__(self, samples: npt.ArrayLike, row: int | None, sweeps: int, rejected: int, frequency: float,
                 window_samples: int, averaging_samples: int, path: str, stimulus: _Stimulus) -> None: ...
    @property
    def right(self) -> npt.NDArray[np.float32]: ...
    @property
    def left(self) -> npt.NDArray[np.float32]: ...
    def __array__(self, dtype: npt.DTypeLike = ...) -> npt.NDArray[Any]: ...
    def __len__(self) -> int: ...

# A window: an (R, 2) array, two 1-D arrays, a labelled frame or a Recording.
Window = Union[npt.ArrayLike, Recording]

class RecordingDict(TypedDict, total=False):
    file: str
    row: int | None
    stimulus: str
    sweeps: int
    rejected: int

class PairError(TypedDict):
    number: str
    message: str
    file: str | None
    row: int | None

class Pair(TypedDict, total=False):
    od: RecordingDict
    os: RecordingDict
    coefficient: float
    coefficient_bits: str
    field: str
    error: PairError

class Report(TypedDict):
    frequency: float
    pairs: list[Pair]
    mean: float | None
    min: float | None
    max: float | None

def window_sizes(frequency: SupportsFloat) -> Tuple[int, int]: ...
def coefficient(od: Window, os: Window, frequency: SupportsFloat, channels: _Channels = ...) -> Coefficient: ...
def read_recording(path: _Path, stimulus: _Stimulus, frequency: _Number = ..., channels: _Channels = ...,
                   markers: str | None = ..., reject: _Number = ..., resample: _Number = ...,
                   marker_mask: int | None = ...) -> Recording: ...
def report(od: Recordings, os: Recordings, frequency: _Number = ..., channels: _Channels = ...,
           markers: str | None = ..., reject: _Number = ..., resample: _Number = ..., n_jobs: int | None = ...,
           marker_mask: int | None = ..., *, jobs: int | None = ...) -> Report: ...
def from_mne(od: Any, os: Any, right: str = ..., left: str = ...) -> Coefficient: ...
