"""Settings: typed access over the settings file, judged by the core's checks."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

import vextan

FILE_868 = """{
  "format": 1,
  "family": 868,
  "series": 0,
  "model": "Bellith",
  "ATVR": "1012",
  "ATHV": "1D05",
  "ATSHSL": "13A20040A1B2C3",
  "ATDC": "10%",
  "ATTP": "25°C",
  "ATID": "7FFF",
  "ATDH": "0",
  "ATDL": "FFFF",
  "ATPL": 4,
  "ATBD": 3,
  "ATNB": 0,
  "ATD6D7": 4,
  "ATEE": 1
}
"""


@pytest.fixture
def settings() -> vextan.Settings:
    return vextan.Settings(FILE_868)


def test_load_and_save_keep_the_files_bytes(tmp_path: Path) -> None:
    source = tmp_path / "line.json"
    source.write_text(FILE_868, encoding="utf-8")
    copy = tmp_path / "copy.json"
    vextan.Settings.load(source).save(copy)
    assert copy.read_bytes() == source.read_bytes()


@pytest.mark.parametrize(
    "key, given, read_back, in_file",
    [
        ("ATID", 0x1A2B, 0x1A2B, "1A2B"),
        ("ATID", "00ff", 0xFF, "00ff"),
        ("ATPL", 2, 2, 2),
        ("ATPL", "HIGH (158mW:22dBm)", 3, 3),
        ("ATBD", "19200", 4, 4),
        ("ATPL", None, None, None),
    ],
)
def test_values_are_typed(
    settings: vextan.Settings, key: str, given: Any, read_back: Any, in_file: Any
) -> None:
    settings[key] = given
    assert settings[key] == read_back
    assert settings.as_dict()[key] == in_file


def test_a_text_list_takes_its_item_or_its_number() -> None:
    corvane = vextan.Settings(
        '{"format": 1, "family": 24, "series": 3, "model": "X", "ATCH": "C"}'
    )
    assert corvane.choices("ATCH")[0] == "B"
    corvane["ATCH"] = 0
    assert corvane["ATCH"] == "B"
    corvane["ATCH"] = "19"
    assert corvane["ATCH"] == "19"


@pytest.mark.parametrize(
    "key, given, message",
    [
        ("ATID", 0x12345, 'ATID must be 1 to 4 hex digits, without "0x", not "12345"'),
        ("ATID", -1, "ATID must be a string of hex digits"),
        ("ATPL", 5, "ATPL must be an item number from 0 to 4, or null for no item"),
        ("ATPL", "LOUD", "ATPL must be an item number from 0 to 4, or null for no item"),
        ("ATCH", "C", "ATCH is no field of the 868 MHz family"),
    ],
)
def test_a_refused_value_raises_the_cores_message_and_changes_nothing(
    settings: vextan.Settings, key: str, given: Any, message: str
) -> None:
    before = settings.as_dict()
    with pytest.raises(vextan.BadSettings) as raised:
        settings[key] = given
    assert raised.value.message == message
    assert settings.as_dict() == before


def test_a_file_the_core_refuses_is_named(tmp_path: Path) -> None:
    bad = tmp_path / "bad.json"
    bad.write_text('{"format": 99, "family": 868}')
    with pytest.raises(vextan.BadSettings) as raised:
        vextan.Settings.load(bad)
    assert raised.value.message.startswith(f"{bad}: ")


def test_a_template_holds_only_the_fields_named(settings: vextan.Settings) -> None:
    template = settings.template("ATID")
    assert list(template) == ["ATID"]
    assert template.family == 868
    with pytest.raises(KeyError):
        settings.template("ATCH")


def test_the_module_links_no_qt() -> None:
    import subprocess

    from vextan import _engine

    linked = subprocess.run(["ldd", _engine.__file__], capture_output=True, text=True, check=True)
    assert "libstdc++" in linked.stdout
    assert "Qt" not in linked.stdout
