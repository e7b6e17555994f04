"""The package's metadata in the build folder: importlib.metadata finds the
dist-info beside the package, with the project's version, and its fields are
those pyproject.toml gives a pip install."""

import importlib.metadata
import os
import pathlib

import pytest

import vexlan
from conftest import SOURCE


def test_the_version_is_the_projects_everywhere():
    distribution = importlib.metadata.distribution("vexlan")
    assert pathlib.Path(distribution.locate_file("vexlan")) == pathlib.Path(vexlan.__file__).parent
    assert distribution.version == vexlan.__version__ == os.environ["VEXLAN_VERSION"]


def test_the_fields_are_those_of_pyproject():
    tomllib = pytest.importorskip("tomllib", reason="reading pyproject.toml needs Python 3.11's tomllib")
    project = tomllib.loads((SOURCE / "pyproject.toml").read_text())["project"]
    metadata = importlib.metadata.metadata("vexlan")
    assert metadata["Name"] == project["name"]
    assert metadata["Summary"] == project["description"]
    assert metadata["License"] == project["license"]["text"]
    assert metadata["Requires-Python"] == project["requires-python"]
    assert metadata.get_all("Requires-Dist") == project["dependencies"]
