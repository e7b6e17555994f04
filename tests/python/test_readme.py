"""The README's MNE example, run as it is written there, in a folder of the
EDF/BDF fixtures: it must print what the README shows."""

import os
import re
import subprocess
import sys

from conftest import SOURCE


def readme_example():
    """The Python block of the README's "From Python" section and the output block after it."""
    text = (SOURCE / "README.md").read_text()
    section = text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    found = re.search(r"```python\n(.*?)```\n\n```\n(.*?)```", section, re.S)
    assert found, "no example with its output in the README's From Python section"
    return found.group(1), found.group(2)


def test_the_readme_example_runs_as_written(edf_fixtures):
    code, output = readme_example()
    assert "vexlan.from_mne" in code and "read_raw_bdf" in code
    done = subprocess.run(
        [sys.executable, "-c", code], cwd=edf_fixtures, capture_output=True, text=True, env=os.environ, check=False
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == output
