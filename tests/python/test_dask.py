"""The guide's Dask recipe (docs/python.md, "Many patients on a Dask
cluster") run as it stands, on its local cluster of four worker processes,
over 200 generated patients: every report the same as vexlan-report's on
the same files, what it prints the same as those reports, and the patients
whose files are broken back as their errors."""

import concurrent.futures
import csv
import re

import numpy as np
import pytest

from conftest import EXAMPLES, SOURCE, run_report, write_data_file
from test_report import assert_same_report

pytest.importorskip("distributed", reason="needs Dask's distributed (Debian: python3-distributed)")

PATIENTS = 200
ROWS = 800  # the example files' rows, above their notes
WINDOW = 300  # rows from the stimulus on at 1000 Hz

# patient: (eye, how its recording is broken, what comes back)
BROKEN = {
    17: ("od", "ends inside the window", "F6501"),
    42: ("os", "missing", "F6416"),
    99: ("od", "a row that is no number", "F6103"),
    150: ("od", "a BDF file cut inside its data", "RecordingError"),
}


def recipe():
    text = (SOURCE / "docs" / "python.md").read_text()
    section = text.split("\n## Many patients on a Dask cluster\n", 1)[1].split("\n## ", 1)[0]
    found = re.search(r"```python\n(.*?)```", section, re.S)
    assert found, "no Python block in the Dask section of docs/python.md"
    return found.group(1)


def write_patients(folder, rng):
    """patients.csv and each patient's two data files: the examples' rows scaled and with noise
    added, and a stimulus row of their own; then the broken ones broken."""
    examples = {eye: np.loadtxt(EXAMPLES / f"{eye}.dat", max_rows=ROWS) for eye in ("od", "os")}
    patients = []
    for number in range(PATIENTS):
        name = f"p{number:03d}"
        (folder / name).mkdir()
        patient = {"patient": name}
        for eye, rows in examples.items():
            write_data_file(folder / name / f"{eye}.dat", rows * rng.uniform(0.5, 2) + rng.normal(0, 0.5, rows.shape))
            patient[eye] = f"{name}/{eye}.dat@{rng.integers(1, ROWS - WINDOW + 2)}"
        patients.append(patient)
    for number, (eye, how, _) in BROKEN.items():
        patient = patients[number]
        path, stimulus = patient[eye].split("@")
        lines = (folder / path).read_text().splitlines(keepends=True)
        first = int(stimulus) - 1
        if how == "ends inside the window":
            (folder / path).write_text("".join(lines[: first + WINDOW // 2]))
        elif how == "missing":
            (folder / path).unlink()
        elif how == "a row that is no number":
            lines[first + 50] = "1.5 x\n"
            (folder / path).write_text("".join(lines))
        else:
            bdf = folder / patient["patient"] / f"{eye}.bdf"
            bdf.write_bytes((EXAMPLES / "vep.bdf").read_bytes()[:3000])
            patient[eye] = f"{bdf.relative_to(folder)}@1#1"
    with open(folder / "patients.csv", "w", newline="") as table:
        writer = csv.DictWriter(table, ["patient", "od", "os"])
        writer.writeheader()
        writer.writerows(patients)
    return patients


def program_reports(folder, patients):
    """vexlan-report --json on each patient's pair: (status, JSON or None, standard error)."""
    def one(patient):
        return run_report("--frequency", "1000", "--od", patient["od"], "--os", patient["os"], cwd=folder)

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        return list(pool.map(one, patients))


def test_the_recipe_on_a_local_cluster(tmp_path, monkeypatch, capsys):
    patients = write_patients(tmp_path, np.random.default_rng(20240611))
    expected = program_reports(tmp_path, patients)
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": "__main__"}
    exec(compile(recipe(), "docs/python.md", "exec"), namespace)
    assert [patient["patient"] for patient in namespace["patients"]] == [patient["patient"] for patient in patients]

    lines = []
    for number, (report, (_, theirs, stderr)) in enumerate(zip(namespace["reports"], expected)):
        name = patients[number]["patient"]
        if theirs is None:
            # A recording vexlan-report refuses outright: the call's exception, as plain values.
            message = stderr.removeprefix("vexlan-report: ").rstrip("\n")
            assert report == {"error": "RecordingError", "message": message}
            lines.append(f"{name} RecordingError {message}")
            got = "RecordingError"
        else:
            assert_same_report(report, theirs)
            (pair,) = report["pairs"]
            error = pair.get("error")
            lines.append(f"{name} {pair['field']}" if error is None else f"{name} {error['number']} {error['message']}")
            got = error and error["number"]
        assert got == (BROKEN[number][2] if number in BROKEN else None), name
    assert capsys.readouterr().out.splitlines() == lines
