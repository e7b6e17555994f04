"""Every result and exception of vexlan through pickle, copy and deepcopy,
and through the process pools of concurrent.futures and multiprocessing:
the same class with the same attributes on the other side."""

import concurrent.futures
import copy
import errno
import multiprocessing
import pickle
import shutil

import numpy as np
import pytest

import vexlan
from conftest import EXAMPLES

WORKED_OD = np.array([(k % 5, k % 2) for k in range(1, 31)], dtype=np.float64)
WORKED_OS = np.array([(k % 3, k % 4) for k in range(1, 31)], dtype=np.float64)
FLAT = np.zeros((30, 2))

EXCEPTIONS = [
    vexlan.Error("something"),
    vexlan.Fault("F6501", "end of file encountered", "od.dat", 40),
    vexlan.DataFault("F6501", "end of file encountered", "od.dat", 40),
    vexlan.DataFault("F6601", "every sweep rejected", "n170.bdf"),
    vexlan.FloatingPointFault("M6101", "floating-point error: invalid"),
    vexlan.FileFault("F6417", "too many open files", "od.dat"),
    vexlan.FileNotFoundFault("F6416", "file not found", "od.dat"),
    vexlan.PermissionFault("F6414", "access not allowed", "od.dat", None, errno.EPERM),
    vexlan.IsADirectoryFault("F6414", "access not allowed", "/tmp"),
    vexlan.RecordingError("n170.bdf: no channel labelled \"O4\""),
    vexlan.RecordingFileError("a.vhdr: cannot be opened", "a.vhdr", errno.EIO),
    vexlan.RecordingFileNotFoundError("a.vhdr: cannot be opened", "a.vhdr"),
    vexlan.RecordingPermissionError("a.vhdr: cannot be opened", "a.vhdr"),
    vexlan.RecordingIsADirectoryError("a.vhdr: cannot be opened", "a.vhdr"),
]
ATTRIBUTES = ("number", "message", "file", "row", "errno", "strerror", "filename")


def described(error):
    """What a user sees of an exception: its class, text, repr and attributes."""
    return (type(error), str(error), repr(error), {name: getattr(error, name, None) for name in ATTRIBUTES})


def round_trips(value):
    """`value` pickled at every protocol, copied and deep-copied."""
    pickled = [pickle.loads(pickle.dumps(value, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    return [*pickled, copy.copy(value), copy.deepcopy(value)]


@pytest.mark.parametrize("error", EXCEPTIONS, ids=[type(e).__name__ for e in EXCEPTIONS])
def test_exceptions(error):
    for again in round_trips(error):
        assert described(again) == described(error)


def test_the_attributes_of_file_errors():
    fault = vexlan.FileNotFoundFault("F6416", "file not found", "od.dat", None)
    assert (fault.errno, fault.filename, fault.number, str(fault)) == (
        errno.ENOENT, "od.dat", "F6416", "F6416: file not found (od.dat)")
    recording = vexlan.RecordingPermissionError("a.vhdr: cannot be opened", "a.vhdr")
    assert (recording.errno, recording.filename, str(recording)) == (errno.EACCES, "a.vhdr", "a.vhdr: cannot be opened")


@pytest.fixture
def examples(tmp_path, monkeypatch):
    for name in ("od.dat", "os.dat"):
        shutil.copy(EXAMPLES / name, tmp_path)
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_results(examples):
    coefficient = vexlan.coefficient(WORKED_OD, WORKED_OS, 100)
    recording = vexlan.read_recording("od.dat", 301, 1000)
    report = vexlan.report(od=["od.dat@301", "od.dat@1"], os="os.dat@301", frequency=1000)
    for again in round_trips(coefficient):
        assert type(again) is vexlan.Coefficient
        assert (again.value, again.bits, again.field, repr(again)) == (
            coefficient.value, coefficient.bits, coefficient.field, repr(coefficient))
    for again in round_trips(recording):
        assert type(again) is vexlan.Recording and again == recording and repr(again) == repr(recording)
        assert again.samples.dtype == np.float32 and not again.samples.flags.writeable
    for again in round_trips(report):
        assert again == report


# The calls a worker process makes, by name, so that the pools can send them.
def read(arguments):
    return vexlan.read_recording(*arguments)


def compute(windows):
    return vexlan.coefficient(*windows, 100)


def test_through_process_pools(examples):
    jobs = [
        (read, ("od.dat", 301, 1000)),
        (read, ("missing.dat", 1, 1000)),  # FileNotFoundFault
        (read, ("od.dat", 1000, 1000)),  # past the end: DataFault
        (read, ("missing.vhdr", 1)),  # RecordingFileNotFoundError
        (compute, (WORKED_OD, WORKED_OS)),
        (compute, (FLAT, FLAT)),  # FloatingPointFault
    ]
    expected = []
    for call, argument in jobs:
        try:
            expected.append(call(argument))
        except vexlan.Error as error:
            expected.append(described(error))
    assert [type(e) for e in expected] == [vexlan.Recording, tuple, tuple, tuple, vexlan.Coefficient, tuple]
    assert [e[0] for e in expected if type(e) is tuple] == [
        vexlan.FileNotFoundFault, vexlan.DataFault, vexlan.RecordingFileNotFoundError, vexlan.FloatingPointFault]

    def same(got, wanted):
        if isinstance(wanted, tuple):
            assert described(got) == wanted
        elif isinstance(wanted, vexlan.Coefficient):
            assert type(got) is vexlan.Coefficient and (got.bits, got.field) == (wanted.bits, wanted.field)
        else:
            assert got == wanted

    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        futures = [pool.submit(call, argument) for call, argument in jobs]
        for future, wanted in zip(futures, expected):
            error = future.exception()
            same(error if error is not None else future.result(), wanted)
    with multiprocessing.Pool(2) as pool:
        assert [type(r) for r in pool.map(read, [("od.dat", 301, 1000), ("os.dat", 301, 1000)])] == [
            vexlan.Recording] * 2
        with pytest.raises(vexlan.FileNotFoundFault) as raised:
            pool.map(read, [("od.dat", 301, 1000), ("missing.dat", 1, 1000)])
        same(raised.value, expected[1])
        with pytest.raises(vexlan.FloatingPointFault) as raised:
            pool.apply(compute, ((FLAT, FLAT),))
        same(raised.value, expected[5])
