"""What a researcher would use instead: the two columns of a data file read
by numpy.loadtxt or by pandas.read_csv with its C engine.

    python3 python_reader.py numpy big.dat   -> "20000000 rows, checksum ..."
    python3 python_reader.py pandas big.dat
"""
import sys

import numpy

if len(sys.argv) != 3 or sys.argv[1] not in ("numpy", "pandas"):
    sys.exit("usage: python_reader.py numpy|pandas FILE")
if sys.argv[1] == "numpy":
    columns = numpy.loadtxt(sys.argv[2])
else:
    import pandas

    columns = pandas.read_csv(sys.argv[2], sep=r"\s+", header=None, engine="c").to_numpy()
print(f"{columns.shape[0]} rows, checksum {float((columns[:, 0] - columns[:, 1]).sum()):.6e}")
