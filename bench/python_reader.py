"""What a researcher would use instead: the two columns of a data file read
by numpy.loadtxt or by pandas.read_csv with its C engine; with "csv", the
columns are separated by commas (delimiter=',').

    python3 python_reader.py numpy big.dat       -> "20000000 rows, checksum ..."
    python3 python_reader.py pandas big.dat
    python3 python_reader.py numpy big.csv csv
"""
import sys

import numpy

if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("numpy", "pandas") or sys.argv[3:] not in ([], ["csv"]):
    sys.exit("usage: python_reader.py numpy|pandas FILE [csv]")
csv = sys.argv[3:] == ["csv"]
if sys.argv[1] == "numpy":
    columns = numpy.loadtxt(sys.argv[2], delimiter="," if csv else None)
else:
    import pandas

    if csv:
        frame = pandas.read_csv(sys.argv[2], delimiter=",", header=None, engine="c")
    else:
        frame = pandas.read_csv(sys.argv[2], sep=r"\s+", header=None, engine="c")
    columns = frame.to_numpy()
print(f"{columns.shape[0]} rows, checksum {float((columns[:, 0] - columns[:, 1]).sum()):.6e}")
