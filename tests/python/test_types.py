"""The package's types (vexlan/__init__.pyi, py.typed) checked with mypy on
the Python examples of the README and of docs/python.md, as they stand
there, and on calls the types must refuse."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import SOURCE

DOCUMENTS = [SOURCE / "README.md", SOURCE / "docs" / "python.md"]


def python_examples(text):
    """The Python of a document: each "python3 - <<'EOF'" command's "> "
    lines up to EOF, and each fenced python block."""
    examples = []
    for block in re.findall(r"python3 - <<'EOF'\n(.*?)\n\s*> EOF\n", text, re.S):
        examples.append("\n".join(line.strip()[2:] if line.strip() != ">" else "" for line in block.splitlines()))
    examples += re.findall(r"```python\n(.*?)```", text, re.S)
    return examples


# Calls the types refuse, each with what mypy names.
REFUSED = [
    ('vexlan.coefficient(np.zeros((300, 2)), np.zeros((300, 2)), "1000")', 'Argument 3 to "coefficient"'),
    ('vexlan.coefficient(np.zeros((300, 2)), np.zeros((300, 2)), 1000).bitz', '"Coefficient" has no attribute "bitz"'),
    ('vexlan.report(od="a@1", os="b@1", n_jobs="all")', 'Argument "n_jobs" to "report"'),
    ('vexlan.read_recording("od.dat", 1.5)', 'Argument 2 to "read_recording"'),
    ('x: str = vexlan.read_recording("od.dat", 1).row', "Incompatible types in assignment"),
]


def mypy(folder, sources):
    """mypy on `sources` (name -> code) with the build's package: (status, output)."""
    for name, code in sources.items():
        (folder / name).write_text(code)
    environment = dict(os.environ, MYPYPATH=os.environ["PYTHONPATH"])
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--ignore-missing-imports", "--no-error-summary", "--show-error-codes",
         "--cache-dir", str(folder / "cache"), *sources],
        cwd=folder, env=environment, capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


@pytest.fixture(scope="module")
def checked(tmp_path_factory):
    if subprocess.run([sys.executable, "-c", "import mypy"], capture_output=True).returncode != 0:
        pytest.skip("needs mypy (Debian: mypy)")
    folder = tmp_path_factory.mktemp("types")
    sources = {}
    for document in DOCUMENTS:
        for k, code in enumerate(python_examples(document.read_text())):
            sources[f"{document.stem.lower()}_{k}.py"] = code
    for k, (call, _) in enumerate(REFUSED):
        sources[f"refused_{k}.py"] = f"import numpy as np\nimport vexlan\n{call}\n"
    return sources, mypy(folder, sources)


def test_the_documents_have_python_examples():
    for document in DOCUMENTS:
        assert any("import vexlan" in code for code in python_examples(document.read_text())), document


def test_the_documents_examples_type_check(checked):
    sources, (_, output) = checked
    documented = [name for name in sources if not name.startswith("refused_")]
    assert len(documented) >= 4
    problems = [line for line in output.splitlines() if not line.startswith("refused_")]
    assert problems == [], output


@pytest.mark.parametrize("k", range(len(REFUSED)), ids=[call for call, _ in REFUSED])
def test_wrong_calls_are_refused(checked, k):
    _, (status, output) = checked
    found = [line for line in output.splitlines() if line.startswith(f"refused_{k}.py:")]
    assert status == 1 and any(REFUSED[k][1] in line for line in found), output
