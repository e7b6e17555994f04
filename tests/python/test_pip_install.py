"""pip install of the package from a copy of the source tree into a fresh
venv over the system's site-packages, offline (--no-build-isolation, no
index): the module, its files and its metadata where the venv imports them,
the README's example computed by it, and pip uninstall leaving the venv as
it was.  The CMake build of the module makes this the slow one of the
Python tests (label pip)."""

import importlib.metadata
import importlib.util
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE

# What the venv's Python says of the package: where it is, its version as
# the module and as the metadata give them, and the metadata's fields.
PROBE = """
import importlib.metadata, importlib.util, json
found = importlib.util.find_spec("vexlan")
answer = {"origin": found and found.origin}
if answer["origin"]:
    import vexlan
    metadata = importlib.metadata.metadata("vexlan")
    fields = ("Name", "Summary", "License", "Requires-Python", "Requires-Dist")
    answer.update(version=vexlan.__version__, metadata_version=importlib.metadata.version("vexlan"),
                  fields={key: metadata.get_all(key) for key in fields})
print(json.dumps(answer))
"""


def missing_tools():
    """What the offline pip install needs of this Python and this machine and lacks."""
    missing = [
        f"{module} (Debian: {package})"
        for module, package in [
            ("ensurepip", "python3-venv"),
            ("setuptools", "python3-setuptools"),
            ("wheel", "python3-wheel"),
            ("pybind11", "python3-pybind11"),
        ]
        if importlib.util.find_spec(module) is None
    ]
    if shutil.which("cmake") is None:
        missing.append("cmake")
    return missing


def copy_source_tree(destination):
    """The tree's files as they are now (uncommitted changes included), without its build folders."""
    try:
        listed = subprocess.run(
            ["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=True,
        ).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(SOURCE, destination, ignore=shutil.ignore_patterns("build", "build-*", ".git"))
        return
    for name in filter(None, listed):
        source = SOURCE / name
        if source.is_file():
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, destination / name)


def readme_example():
    """The README's Python example, as the script fed to python3 and the output it shows."""
    lines = (SOURCE / "README.md").read_text().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("    $ ") and "python3 - <<'EOF'" in line)
    end = lines.index("    > EOF", start)
    script = "".join(line[len("    > "):] + "\n" for line in lines[start + 1 : end])
    shown = []
    for line in lines[end + 1 :]:
        if not line.startswith("    "):
            break
        shown.append(line[4:] + "\n")
    return script, "".join(shown)


class Venv:
    def __init__(self, folder):
        self.folder = folder
        self.python = folder / "bin" / "python"
        # Only the venv and the system's site-packages: not the build folder's package.
        self.environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        self.environment.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                                CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("VEXLAN_PIP_JOBS", "4"))

    def run(self, *arguments, cwd, script=None):
        return subprocess.run([str(self.python), *arguments], input=script, cwd=cwd, env=self.environment,
                              capture_output=True, text=True, check=False)

    def probe(self, cwd):
        done = self.run("-c", PROBE, cwd=cwd)
        assert done.returncode == 0, done.stderr
        return json.loads(done.stdout)

    def site_packages(self):
        return sorted(path.name for path in (self.folder / "lib").glob("python3*/site-packages/*"))


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    missing = missing_tools()
    if missing:
        pytest.skip(f"the offline pip install needs {', '.join(missing)}")
    scratch = tmp_path_factory.mktemp("pip")
    tree = scratch / "source"
    copy_source_tree(tree)
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(scratch / "venv")],
                   check=True, capture_output=True)
    venv = Venv(scratch / "venv")
    venv.before = venv.probe(scratch), venv.site_packages()
    done = venv.run("-m", "pip", "install", "--no-build-isolation", str(tree), cwd=scratch)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    venv.scratch, venv.tree = scratch, tree
    return venv


def test_the_package_is_installed_in_the_venv_with_its_metadata(venv):
    found = venv.probe(venv.scratch)
    installed = pathlib.Path(found["origin"]).parent
    assert venv.folder in installed.parents
    assert found["version"] == found["metadata_version"] == os.environ["VEXLAN_VERSION"]
    # The same fields as the metadata CMake writes beside the build folder's package.
    build_metadata = importlib.metadata.metadata("vexlan")
    assert found["fields"] == {key: build_metadata.get_all(key) for key in found["fields"]}
    # Every file of python/vexlan comes along, and the compiled module beside them.
    sources = {path.name for path in (venv.tree / "python" / "vexlan").iterdir() if path.is_file()}
    files = {path.name for path in installed.iterdir() if path.is_file()}
    compiled = {name for name in files - sources if name.startswith("_vexlan.") and name.endswith(".so")}
    assert len(compiled) == 1 and files == sources | compiled


def test_the_readme_example_gives_what_the_readme_shows(venv, tmp_path):
    for name in ("od.dat", "os.dat"):
        shutil.copy(EXAMPLES / name, tmp_path)
    script, shown = readme_example()
    done = venv.run("-", cwd=tmp_path, script=script)
    assert (done.stdout, done.stderr, done.returncode) == (shown, "", 0)


def test_uninstall_leaves_the_venv_as_it_was(venv):
    done = venv.run("-m", "pip", "uninstall", "-y", "vexlan", cwd=venv.scratch)
    assert done.returncode == 0, done.stderr
    # Without a system-wide vexlan, find_spec finds none again: the import fails.
    assert (venv.probe(venv.scratch), venv.site_packages()) == venv.before
