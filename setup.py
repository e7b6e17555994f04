"""The build step of pyproject.toml: the compiled module _vexlan made by the
project's CMake build, and the package's files taken from python/vexlan.

    pip install --no-build-isolation .
      -> cmake -S . -B build-pip/temp.*/cmake -DVEXLAN_TESTS=OFF ...
         cmake --build ... --target _vexlan
      -> the wheel: vexlan/__init__.py and every other file of python/vexlan,
         vexlan/_vexlan.cpython-311-x86_64-linux-gnu.so, vexlan-1.1.0.dist-info
"""

import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, find_packages, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
PACKAGES = SOURCE / "python"


def project_version():
    """The version of project() in the top CMakeLists.txt, the project's only copy of it."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\s*vexlan\s+VERSION\s+([0-9][0-9.]*)", text, re.M)
    if not found:
        raise SystemExit(f"{SOURCE / 'CMakeLists.txt'}: no project(vexlan VERSION ...) line")
    return found.group(1)


def package_data(package):
    """Every file of a package's folder that is not a Python module: stubs, py.typed and what else
    it comes to hold (compiled leftovers of an in-place build excepted)."""
    folder = PACKAGES.joinpath(*package.split("."))
    return sorted(
        path.name for path in folder.iterdir() if path.is_file() and path.suffix not in (".py", ".pyc", ".so")
    )


class CMakeExtension(Extension):
    """A module built by a target of the project's CMake build."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Configures the project for the Python that runs pip, builds only the module's target, and
    copies the module to where setuptools puts it into the wheel."""

    def build_extension(self, ext):
        import pybind11

        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The programs' tests, benchmarks and fuzz targets are of no use to the module.
        subprocess.run(
            [
                "cmake", "-S", str(SOURCE), "-B", str(build),
                "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython_EXECUTABLE={sys.executable}",
                f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
                "-DVEXLAN_PYTHON=ON", "-DVEXLAN_TESTS=OFF", "-DVEXLAN_BENCH=OFF", "-DVEXLAN_FUZZ=OFF",
            ],
            check=True,
        )
        if not (build / "python").is_dir():
            raise SystemExit(
                f"CMake found no Python headers or pybind11 for {sys.executable}: its summary's PYTHON line"
                " above says which (Debian: python3-dev, pybind11-dev)"
            )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "--parallel", jobs], check=True)
        name = pathlib.Path(self.get_ext_filename(ext.name)).name
        built = build / "python" / "vexlan" / name
        if not built.is_file():
            raise SystemExit(f"the CMake build made no {built}")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(destination))


packages = find_packages(str(PACKAGES))
setup(
    version=project_version(),
    packages=packages,
    package_dir={"": "python"},
    package_data={package: package_data(package) for package in packages},
    ext_modules=[CMakeExtension("vexlan._vexlan", target="_vexlan")],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake builds in build-tests/ and build/, not inside them.
    options={"build": {"build_base": "build-pip"}},
    zip_safe=False,
)
