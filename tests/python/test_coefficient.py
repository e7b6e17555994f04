"""vexlan.window_sizes and vexlan.coefficient: the bits of vexlan-report and
vexlan on the same samples, every form a window may take, the faults, the
refused arguments, and calls from several threads."""

import concurrent.futures
import pickle
import shutil
import struct

import numpy as np
import pytest

import vexlan
from conftest import EXAMPLES, run_console, run_report, write_data_file

# The rows k mod 5, k mod 2 (OD) and k mod 3, k mod 4 (OS) at 100 Hz.
WORKED_OD = np.array([(k % 5, k % 2) for k in range(1, 31)], dtype=np.float64)
WORKED_OS = np.array([(k % 3, k % 4) for k in range(1, 31)], dtype=np.float64)
WORKED_BITS = "0x3EBAC3A4"


def bits_of(value):
    return f"0x{struct.unpack('<I', struct.pack('<f', value))[0]:08X}"


def test_worked_example():
    result = vexlan.coefficient(WORKED_OD, WORKED_OS, 100)
    assert result.bits == WORKED_BITS
    assert result.field == "  .36"
    # value is the binary32 itself, not a decimal near it.
    assert result.value == float(np.float32(0.36477387))
    assert bits_of(result.value) == WORKED_BITS
    assert float(result) == result.value
    # The coefficient is the number itself.
    assert isinstance(result, float) and result == result.value and type(result.value) is float
    assert "0x3EBAC3A4" in repr(result) and "0.36477387" in repr(result)


@pytest.mark.parametrize(
    "frequency, sizes",
    [
        (100, (30, 6)),
        (125, (37, 7)),  # 0.06f lies below 0.06: not 8
        (175, (52, 10)),
        (128.0, (38, 8)),
        (1024, (307, 61)),
        (1999.99, (599, 120)),  # stored as 1999.98999
        (2000, (600, 120)),
        (2000.00001, (600, 120)),  # its binary32 is 2000.0
        (106.666664, (32, 6)),
        (103.33333, (30, 6)),
        (np.float32(1000), (300, 60)),
    ],
)
def test_window_sizes(frequency, sizes):
    assert vexlan.window_sizes(frequency) == sizes


@pytest.mark.parametrize("frequency", [99.99, 2000.0001, 0, -1000, float("nan"), float("inf"), 1e300])
def test_frequency_outside_the_range(frequency):
    with pytest.raises(ValueError, match="outside 100 to 2000 Hz"):
        vexlan.window_sizes(frequency)
    with pytest.raises(ValueError, match="outside 100 to 2000 Hz"):
        vexlan.coefficient(WORKED_OD, WORKED_OS, frequency)


@pytest.mark.parametrize("frequency", ["1000", None, True, 1000j])
def test_frequency_not_a_number(frequency):
    with pytest.raises(TypeError, match="frequency"):
        vexlan.window_sizes(frequency)


def _forms(window):
    """The same window in every form coefficient() takes."""
    wide = np.zeros((len(window) * 2, 5))
    wide[::2, 1:3] = window
    fortran = np.asfortranarray(window)
    return {
        "float64 (N, 2)": window,
        "float32 (N, 2)": window.astype(np.float32),
        "int (N, 2)": window.astype(np.int64),
        "list of rows": [tuple(row) for row in window.tolist()],
        "(right, left) arrays": (window[:, 0].copy(), window[:, 1].copy()),
        "[right, left] lists": [window[:, 0].tolist(), window[:, 1].tolist()],
        "Fortran order": fortran,
        "strided view": wide[::2, 1:3],
        "negative strides": window[::-1].copy()[::-1],
        "rows after the window": np.vstack([window, np.full((7, 2), 1e30)]),
        "masked, nothing masked": np.ma.masked_array(window, mask=False),
        "big-endian": window.astype(">f8"),
        # Its dtype another object than NumPy's own float64, as a worker process gets it.
        "unpickled": pickle.loads(pickle.dumps(window)),
    }


@pytest.mark.parametrize("form", list(_forms(WORKED_OD)))
def test_every_form_gives_the_same_bits(form):
    od = _forms(WORKED_OD)[form]
    os = _forms(WORKED_OS)[form]
    assert vexlan.coefficient(od, os, 100).bits == WORKED_BITS


def test_float64_is_rounded_to_the_nearest_binary32(tmp_path):
    """Values between two binary32 neighbours, half of them ties: the
    reader's rounding of the same texts, and not a truncation."""
    rng = np.random.default_rng(11)
    n = 300
    # In [1, 2) binary32 steps are 2^-23: odd multiples of 2^-24 are ties,
    # and 2^-40 either way decides a near-tie.
    steps = rng.integers(0, 64, (n, 2)) * 2.0**-24 + rng.choice([0, 2.0**-40, -(2.0**-40)], (n, 2))
    od = 1 + steps
    os = 1 + rng.integers(0, 64, (n, 2)) * 2.0**-24
    result = vexlan.coefficient(od, os, 1000)
    assert result.bits == vexlan.coefficient(od.astype(np.float32), os.astype(np.float32), 1000).bits
    truncated = (1 + np.floor(steps * 2**23) * 2.0**-23).astype(np.float32)
    assert vexlan.coefficient(truncated, os, 1000).bits != result.bits
    # The data-file reader turns the float64 texts into the same binary32.
    (tmp_path / "od.dat").write_text("".join(f"{a!r} {b!r}\n" for a, b in od.tolist()))
    (tmp_path / "os.dat").write_text("".join(f"{a!r} {b!r}\n" for a, b in os.tolist()))
    status, report, stderr = run_report("--frequency", "1000", "--od", "od.dat@1", "--os", "os.dat@1", cwd=tmp_path)
    assert status == 0, stderr
    assert report["pairs"][0]["coefficient_bits"] == result.bits


def test_negative_zero_is_taken_as_zero():
    od = WORKED_OD.copy()
    od[od == 0] = -0.0
    assert vexlan.coefficient(od, WORKED_OS, 100).bits == WORKED_BITS


def _random_windows(seed, frequency, pairs):
    n, _ = vexlan.window_sizes(frequency)
    rng = np.random.default_rng(seed)
    # Evoked responses in microvolts, with an offset and a drift that the
    # trailing mean takes out, and now and then a value of another scale.
    for _ in range(pairs):
        t = np.arange(n)[:, None]
        od = rng.normal(0, 10, (n, 2)) + rng.normal(0, 50, 2) + t * rng.normal(0, 0.1, 2)
        os = rng.normal(0, 10, (n, 2)) + rng.normal(0, 50, 2) + t * rng.normal(0, 0.1, 2)
        od[rng.integers(n)] *= 1e6
        yield od.astype(np.float32), os.astype(np.float32)


@pytest.mark.parametrize("frequency", [100, 125, 256, 1000, 1999.99, 2000])
def test_random_windows_against_vexlan_report(tmp_path, frequency):
    windows = list(_random_windows(int(frequency * 100), frequency, 6))
    arguments = []
    for i, (od, os) in enumerate(windows):
        write_data_file(tmp_path / f"od{i}.dat", od)
        write_data_file(tmp_path / f"os{i}.dat", os)
        arguments += ["--od", f"od{i}.dat@1", "--os", f"os{i}.dat@1"]
    status, report, stderr = run_report("--frequency", repr(float(frequency)), *arguments, cwd=tmp_path)
    assert status == 0, stderr
    expected = {(p["od"]["file"], p["os"]["file"]): (p["coefficient_bits"], p["field"]) for p in report["pairs"]}
    for i, (od, _) in enumerate(windows):
        for j, (_, os) in enumerate(windows):
            result = vexlan.coefficient(od, os, frequency)
            assert (result.bits, result.field) == expected[(f"od{i}.dat", f"os{j}.dat")]


def test_examples_against_vexlan(tmp_path):
    """The example recordings through the dialogue: the field vexlan shows."""
    od = np.loadtxt(EXAMPLES / "od.dat", max_rows=600)[300:]
    os = np.loadtxt(EXAMPLES / "os.dat", max_rows=600)[300:]
    result = vexlan.coefficient(od, os, 1000)
    status, field, stderr = run_console(1000, "od.dat", 301, "os.dat", 301, cwd=EXAMPLES)
    assert (status, stderr) == (0, "")
    assert result.field == field == " -.68"
    assert result.bits == "0xBF2E15B8"


def _fault_windows():
    n = 600
    t = np.arange(n, dtype=np.float64)
    same_columns = np.column_stack([np.sin(t), np.sin(t)])
    ok = np.column_stack([np.sin(t / 7), np.cos(t / 5)])
    # Detrended values near 2e19 in both eyes: products beyond binary32.
    huge = np.column_stack([np.where(t % 2 == 0, 2e19, -2e19), np.zeros(n)])
    return {
        "invalid": (same_columns, ok, "M6101", "floating-point error: invalid", 129),
        "overflow": (huge, huge, "M6104", "floating-point error: overflow", 132),
    }


@pytest.mark.parametrize("case", list(_fault_windows()))
def test_faults_as_vexlan_stops(tmp_path, case):
    od, os, number, message, status = _fault_windows()[case]
    with pytest.raises(vexlan.Fault) as raised:
        vexlan.coefficient(od, os, 1000)
    fault = raised.value
    assert (fault.number, fault.message, fault.file, fault.row) == (number, message, None, None)
    assert str(fault) == f"{number}: {message}"
    assert isinstance(fault, vexlan.Error)
    # vexlan stops with that number and message on the same samples.
    write_data_file(tmp_path / "od.dat", od)
    write_data_file(tmp_path / "os.dat", os)
    console_status, field, stderr = run_console(1000, "od.dat", 1, "os.dat", 1, cwd=tmp_path)
    assert (console_status, field) == (status, None)
    assert f"run-time error {number}: MATH\r\n- {message}\r\n" in stderr
    report_status, report, _ = run_report("--frequency", "1000", "--od", "od.dat@1", "--os", "os.dat@1", cwd=tmp_path)
    assert report_status == 1
    assert report["pairs"][0]["error"]["number"] == number


def _bad_windows():
    od = WORKED_OD
    with_nan = od.copy()
    with_nan[11, 0] = np.nan
    with_inf = od.copy()
    with_inf[3, 1] = -np.inf
    too_large = od.copy()
    too_large[0, 0] = 3.4028235e38  # above the largest binary32, 3.4028234663852886e38
    return [
        ("three columns", np.zeros((30, 3)), ValueError, r"od: an array of shape \(N, 2\).*\(30, 3\)"),
        ("one column", np.zeros(30), ValueError, r"shape \(30,\)"),
        ("3-D", np.zeros((30, 2, 1)), ValueError, r"shape \(30, 2, 1\)"),
        ("channels in rows", np.zeros((2, 30)), ValueError, r"pass od\.T"),
        ("too few rows", od[:29], ValueError, "od right: 29 samples, the window needs 30"),
        ("channels of other lengths", (od[:, 0], od[:29, 1]), ValueError, "od left: 29 samples"),
        ("NaN", with_nan, ValueError, "od right, sample 12: nan is not a number"),
        ("infinity", with_inf, ValueError, "od left, sample 4: -inf lies beyond the binary32 range"),
        ("beyond binary32", too_large, ValueError, "od right, sample 1: .* lies beyond the binary32 range"),
        ("text", np.full((30, 2), "1"), TypeError, "od right: real samples are needed"),
        ("complex", np.zeros((30, 2), dtype=complex), TypeError, "real samples are needed"),
        ("objects", np.full((30, 2), None), TypeError, "real samples are needed"),
        ("None", None, TypeError, "od: a window is needed"),
        ("masked", np.ma.masked_array(od, mask=od == 3), ValueError, "od: masked samples have no value"),
    ]


@pytest.mark.parametrize("name, od, error, message", _bad_windows(), ids=[case[0] for case in _bad_windows()])
def test_refused_windows(name, od, error, message):
    with pytest.raises(error, match=message):
        vexlan.coefficient(od, WORKED_OS, 100)


def test_the_window_follows_the_frequency():
    """299 rows are too few at 1000 Hz and enough at 996 Hz (N = 298)."""
    od = np.tile(WORKED_OD, (10, 1))[:299]
    os = np.tile(WORKED_OS, (10, 1))[:299]
    with pytest.raises(ValueError, match="299 samples, the window needs 300"):
        vexlan.coefficient(od, os, 1000)
    assert vexlan.window_sizes(996)[0] == 298
    vexlan.coefficient(od, os, 996)


def test_several_threads_give_the_same_results():
    windows = [w for seed in range(4) for w in _random_windows(seed, 2000, 8)]
    windows.append((_fault_windows()["invalid"][0], _fault_windows()["invalid"][1]))

    def one(window):
        try:
            return vexlan.coefficient(window[0], window[1], 2000).bits
        except vexlan.Fault as fault:
            return fault.number

    expected = [one(w) for w in windows]
    assert expected[-1] == "M6101"
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for _ in range(5):
            assert list(pool.map(one, windows * 3)) == expected * 3


def test_arrays_are_not_changed():
    od = WORKED_OD.copy()
    od32 = WORKED_OS.astype(np.float32)
    vexlan.coefficient(od, od32, 100)
    assert np.array_equal(od, WORKED_OD)
    assert np.array_equal(od32, WORKED_OS.astype(np.float32))


def test_a_recording_is_a_window(tmp_path):
    shutil.copy(EXAMPLES / "od.dat", tmp_path)
    shutil.copy(EXAMPLES / "os.dat", tmp_path)
    od = vexlan.read_recording(tmp_path / "od.dat", 301, 1000)
    os = vexlan.read_recording(tmp_path / "os.dat", 301, 1000)
    assert vexlan.coefficient(od, os, 1000).bits == "0xBF2E15B8"
