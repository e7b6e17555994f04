"""The user guide's MNE example (docs/python.md), run as it is written there,
in a folder of the EDF/BDF fixtures: it must print what the guide shows."""

import os
import re
import subprocess
import sys

from conftest import SOURCE


def guide_example():
    """The Python block of the guide's "With MNE-Python" section and the output block after it."""
    text = (SOURCE / "docs" / "python.md").read_text()
    section = text.split("\n## With MNE-Python\n", 1)[1].split("\n## ", 1)[0]
    found = re.search(r"```python\n(.*?)```\n\n```\n(.*?)```", section, re.S)
    assert found, "no example with its output in the With MNE-Python section of docs/python.md"
    return found.group(1), found.group(2)


def test_the_guide_example_runs_as_written(edf_fixtures):
    code, output = guide_example()
    assert "vexlan.from_mne" in code and "read_raw_bdf" in code
    done = subprocess.run(
        [sys.executable, "-c", code], cwd=edf_fixtures, capture_output=True, text=True, env=os.environ, check=False
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == output
