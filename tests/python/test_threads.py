"""Many Python threads reading recordings at once: the module releases the
GIL while it reads, so 16 threads read the same and different files side
by side (EDF+, BDF, BrainVision, a table, a text data file; single sweeps
and averages) and compute reports, for VEXLAN_THREAD_SECONDS (default 60)
seconds, each result with the bits one thread gives and no exception."""

import os
import pathlib
import threading
import time

import numpy as np

import vexlan
from conftest import EXAMPLES

THREADS = 16
SECONDS = float(os.environ.get("VEXLAN_THREAD_SECONDS", "60"))


def write_table(path):
    """od.dat's first 800 rows as a table marked 1 at rows 301 and 401."""
    rows = (EXAMPLES / "od.dat").read_text().split("\n")[:800]
    lines = ["O4,O3,Marker"]
    for k, row in enumerate(rows, start=1):
        right, left = row.split()
        lines.append(f"{right},{left},{1 if k in (301, 401) else 0}")
    path.write_text("\n".join(lines) + "\n")


def test_sixteen_threads_read_every_format_with_one_threads_bits(tmp_path, edf_fixtures):
    table = tmp_path / "table.csv"
    write_table(table)
    bdf = {"channels": ("O4-Fz", "O3-Fz"), "markers": "Status"}
    reads = [
        (EXAMPLES / "od.dat", 301, {"frequency": 1000}),
        (EXAMPLES / "os.dat", "301,302", {"frequency": 1000}),
        (EXAMPLES / "vep.bdf", "1#1", bdf),
        (EXAMPLES / "vep.bdf", "2#all", bdf),
        (EXAMPLES / "vep.vhdr", "S  1", {"channels": ("O4-Fz", "O3-Fz")}),
        (table, "1#all", {"frequency": 1000, "markers": "Marker"}),
        (table, 301, {"frequency": 1000}),
        (edf_fixtures / "p300.edf", "target", {"channels": ("TP10", "TP9")}),
        (edf_fixtures / "n170.bdf", "face#all", {"channels": ("TP10", "TP9")}),
    ]
    alone = [np.asarray(vexlan.read_recording(path, stimulus, **options)) for path, stimulus, options in reads]
    report_args = ([f"{EXAMPLES / 'od.dat'}@301", f"{EXAMPLES / 'od.dat'}@302"], [f"{EXAMPLES / 'os.dat'}@301"])
    report_alone = vexlan.report(*report_args, frequency=1000)

    counts = {"reads": 0, "differing": [], "raised": []}
    lock = threading.Lock()
    deadline = time.monotonic() + SECONDS

    def work(start):
        k = start
        try:
            while time.monotonic() < deadline:
                which = k % (len(reads) + 1)
                k += 1
                if which == len(reads):
                    same = repr(vexlan.report(*report_args, frequency=1000)) == repr(report_alone)
                else:
                    path, stimulus, options = reads[which]
                    got = np.asarray(vexlan.read_recording(path, stimulus, **options))
                    same = got.tobytes() == alone[which].tobytes()
                with lock:
                    counts["reads"] += 1
                    if not same:
                        counts["differing"].append(which)
        except Exception as error:  # every exception is a failure of the test
            with lock:
                counts["raised"].append(repr(error))

    threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert counts["raised"] == []
    assert counts["differing"] == []
    assert counts["reads"] > THREADS, counts["reads"]
