"""The coefficient as a number, windows with column labels (a pandas
DataFrame) found by their channels, and only the window's rows converted,
however long the array."""

import numpy as np
import pytest

import vexlan

WORKED_OD = np.array([(k % 5, k % 2) for k in range(1, 31)], dtype=np.float64)
WORKED_OS = np.array([(k % 3, k % 4) for k in range(1, 31)], dtype=np.float64)
WORKED_BITS = "0x3EBAC3A4"
# OD's columns exchanged: the exact negative.
EXCHANGED_BITS = "0xBEBAC3A4"


def test_a_coefficient_is_a_number():
    c = vexlan.coefficient(WORKED_OD, WORKED_OS, 100)
    d = vexlan.coefficient(WORKED_OD[:, ::-1], WORKED_OS, 100)
    assert d.bits == EXCHANGED_BITS
    assert isinstance(c, float) and c == c.value == float(np.float32(0.36477387))
    assert (round(c, 2), c > 0, d < 0, -d == c, abs(d) == c) == (0.36, True, True, True, True)
    assert f"{c:.4f}" == "0.3648" and hash(c) == hash(c.value)
    assert np.mean([c, d, c]) == c.value / 3
    assert np.array([c, d]).dtype == np.float64 and np.array([c, d]).tolist() == [c.value, d.value]
    assert sorted([c, d]) == [d, c]
    with pytest.raises(AttributeError):
        c.bits = "0x0"


def test_pandas_takes_coefficients_as_numbers():
    pd = pytest.importorskip("pandas", reason="needs pandas (Debian: python3-pandas)")
    c = vexlan.coefficient(WORKED_OD, WORKED_OS, 100)
    d = vexlan.coefficient(WORKED_OD[:, ::-1], WORKED_OS, 100)
    series = pd.Series([c, d, c])
    assert series.dtype == np.float64 and series.mean() == c.value / 3 and series.max() == c.value


class Labelled:
    """The least a window with column labels has: .columns and its columns by label."""

    def __init__(self, columns):
        columns = list(columns)
        self.columns = [label for label, _ in columns]
        self._columns = dict(columns)

    def __getitem__(self, label):
        return self._columns[label]


def labelled_forms(window, labels, extra):
    """The window as a DataFrame (where pandas is installed) and as the least
    labelled object, its columns under `labels` and an `extra` one."""
    columns = {labels[0]: window[:, 0], labels[1]: window[:, 1], "Fz": np.full(len(window), 1e30)}
    ordered = {name: columns[name] for name in extra}
    forms = {"labelled object": Labelled(ordered.items())}
    try:
        import pandas
    except ImportError:
        return forms
    forms["DataFrame"] = pandas.DataFrame(ordered)
    forms["DataFrame of float32"] = pandas.DataFrame(ordered).astype(np.float32)
    forms["DataFrame of rows past the window"] = pandas.DataFrame({k: np.tile(v, 3) for k, v in ordered.items()})
    return forms


@pytest.mark.parametrize(
    "labels, order, channels",
    [
        (("O4", "O3"), ("O4", "O3", "Fz"), None),
        (("O4", "O3"), ("O3", "Fz", "O4"), None),  # left first: still right, then left
        ((" o4", "O3 "), ("O3 ", " o4", "Fz"), None),  # matched as read_recording matches labels
        (("TP10", "TP9"), ("TP9", "TP10", "Fz"), ("TP10", "TP9")),
    ],
)
def test_labelled_windows_by_their_channels(labels, order, channels):
    names = dict(zip(("O4", "O3"), labels))
    extra = [names.get(name, name) for name in order] if channels is None else list(order)
    given = {} if channels is None else {"channels": channels}
    for form, od in labelled_forms(WORKED_OD, labels, extra).items():
        assert vexlan.coefficient(od, WORKED_OS, 100, **given).bits == WORKED_BITS, form
        os = labelled_forms(WORKED_OS, labels, extra)[form]
        assert vexlan.coefficient(od, os, 100, **given).bits == WORKED_BITS, form
        # The labels asked for the other way round: OD's sides exchanged, the exact negative.
        exchanged = {"channels": (channels or ("O4", "O3"))[::-1]}
        assert vexlan.coefficient(od, WORKED_OS, 100, **exchanged).bits == EXCHANGED_BITS, form


@pytest.mark.parametrize(
    "columns, message",
    [
        (("O4", "Fz"), r"^od: no column 'O3' \(channels=\('O4', 'O3'\)\) in the columns \['O4', 'Fz'\]$"),
        (("O4", "O3", " o3"), r"^od: 2 columns 'O3'"),
        ((0, 1), r"^od: no column 'O4'"),  # a frame of an array without labels
    ],
)
def test_labelled_windows_without_the_channels(columns, message):
    od = Labelled((name, WORKED_OD[:, k % 2]) for k, name in enumerate(columns))
    with pytest.raises(ValueError, match=message):
        vexlan.coefficient(od, WORKED_OS, 100)


def test_only_the_window_is_converted():
    """An int32 array of 10^12 rows (every row the same, in 8 bytes of
    memory): were more than its 300 rows converted to float64, no memory
    would hold them; the window itself is flat, so all products are zero."""
    row = np.array([[3, -7]], dtype=np.int32)
    huge = np.lib.stride_tricks.as_strided(row, shape=(10**12, 2), strides=(0, 4))
    for od in (huge, (huge[:, 0], huge[:, 1]), Labelled([("O4", huge[:, 0]), ("O3", huge[:, 1])]),
               np.ma.masked_array(huge, mask=np.ma.nomask)):
        with pytest.raises(vexlan.FloatingPointFault, match="M6101"):
            vexlan.coefficient(od, huge, 1000)


def test_a_long_array_gives_the_bits_of_its_window():
    window = np.column_stack([np.arange(300) % 7, np.arange(300) % 11]).astype(np.int32)
    long = np.zeros((20_000_000, 2), dtype=np.int32)
    long[:300] = window
    other = window[::-1] * 3
    assert vexlan.coefficient(long, other, 1000).bits == vexlan.coefficient(window, other, 1000).bits


def test_masked_rows_past_the_window_are_not_looked_at():
    mask = np.zeros(WORKED_OD.shape, dtype=bool)
    od = np.ma.masked_array(np.vstack([WORKED_OD, np.zeros((5, 2))]), mask=np.vstack([mask, np.ones((5, 2), bool)]))
    assert vexlan.coefficient(od, WORKED_OS, 100).bits == WORKED_BITS
