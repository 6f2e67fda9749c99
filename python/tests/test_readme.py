"""The README's Python examples run as they stand, and type-check against the
package's stubs."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

README = Path(__file__).resolve().parents[2] / "README.md"


def examples() -> list[str]:
    text = README.read_text(encoding="utf-8")
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def run(args: list[str], cwd: Path) -> subprocess.CompletedProcess[str]:
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=120)


def test_the_section_has_its_examples() -> None:
    assert len(examples()) == 5


@pytest.mark.parametrize("index", range(5))
def test_an_example_runs(index: int, tmp_path: Path) -> None:
    code = examples()[index]
    script = tmp_path / f"example_{index}.py"
    script.write_text(code, encoding="utf-8")
    if "def test_" in code:
        script = script.rename(tmp_path / f"test_example_{index}.py")
        done = run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(script)], tmp_path)
    else:
        done = run([sys.executable, str(script)], tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    if index == 0:
        assert done.stdout == "Bellith 0x7fff\n"
        assert (tmp_path / "copy.json").read_bytes() == (tmp_path / "line.json").read_bytes()
        assert '"ATID": "1A2B"' in (tmp_path / "copy.json").read_text()
    elif index == 1:
        assert done.stdout == (
            "1 change\n  Network ID (ATID): 0x7FFF -> 0x2A51\nchanged ATID 0x7FFF -> 0x2A51\n"
        )
    elif index == 2:
        assert done.stdout.startswith("3 error: Unable to open com port (/dev/vextan-no-such-port")
    elif index == 3:
        assert done.stdout == "['0x7fff', '0x7fff']\n"


def test_mypy_passes_on_the_examples(tmp_path: Path) -> None:
    for index, code in enumerate(examples()):
        (tmp_path / f"example_{index}.py").write_text(code, encoding="utf-8")
    package = [p for p in os.environ["PYTHONPATH"].split(":") if (Path(p) / "vextan").is_dir()]
    done = run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", os.devnull,
         "--strict", "--python-version", "3.11", "."],
        tmp_path,
    )
    assert package, "the package is not on PYTHONPATH"
    assert done.returncode == 0, done.stdout + done.stderr
