"""A Modem against the emulator program: its results are those of vextan-cli."""

from __future__ import annotations

import fcntl
import os
import subprocess
import threading
import time
from pathlib import Path

import pytest

import vextan
from conftest import ScriptedModem

CLI = str(Path(os.environ["VEXTAN_BIN_DIR"]) / "vextan-cli")


def cli(*args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=60)


def test_read_equals_the_command_lines_json(emulator: vextan.Emulator) -> None:
    expected = cli("--port", emulator.port, "read", "--json")
    assert expected.returncode == 0, expected.stderr
    with vextan.Modem(emulator.port) as modem:
        settings = modem.read()
    assert settings.to_json() == expected.stdout
    assert settings.family == 868 and settings.model == "Bellith"
    assert settings["ATID"] == 0x7FFF


def test_one_changed_field_is_written_alone_and_the_modem_holds_it(
    emulator: vextan.Emulator, tmp_path: Path
) -> None:
    transcript = tmp_path / "modem.log"
    with vextan.Emulator(family=868, transcript=transcript) as emu:
        with vextan.Modem(emu.port) as modem:
            settings = modem.read()
            settings["ATID"] = 0x1A2B
            assert not modem.verify(settings).holds
            modem.write(settings.template("ATID"))
            assert modem.verify(settings).holds
            assert modem.read()["ATID"] == 0x1A2B
    sent = transcript.read_text()
    assert '"ATID1A2B\\r"' in sent
    assert '"ATPL' not in sent.split('"ATID1A2B\\r"')[1].split('"ATWR\\r"')[0]


def test_identify_and_at(emulator: vextan.Emulator) -> None:
    with vextan.Modem(emulator.port) as modem:
        assert modem.identify() == vextan.Identity(868, 0, "Bellith")
        assert modem.at("ATID", "ATPL") == ["7FFF", "4"]


@pytest.mark.parametrize(
    "case",
    ["no_reply", "port_missing", "port_busy", "usage", "other_family"],
)
def test_each_failure_raises_its_class_with_the_command_lines_message(
    case: str, scripted_modem: ScriptedModem, emulator: vextan.Emulator, tmp_path: Path
) -> None:
    port, args, method = emulator.port, ["read"], "read"
    expected_class: type[vextan.Error]
    holder = None
    if case == "no_reply":
        # The scripted modem enters command mode, then answers nothing.
        port, expected_class, command = scripted_modem.port, vextan.NoReply, "ATHV"
    elif case == "port_missing":
        port, expected_class, command = str(tmp_path / "ttyNone"), vextan.PortError, "read"
    elif case == "port_busy":
        holder = os.open(port, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(holder, fcntl.LOCK_EX)
        expected_class, command = vextan.PortBusy, "read"
    elif case == "usage":
        expected_class, command = vextan.UsageError, "read"
    else:
        file = tmp_path / "920.json"
        file.write_text('{"format": 1, "family": 920, "series": 0, "ATID": "1"}\n')
        args, method = ["write", str(file)], "write"
        expected_class, command = vextan.BadSettings, "write"
    parity = "weird" if case == "usage" else "none"
    try:
        expected = cli("--port", port, "--parity", parity, *args)
        with vextan.Modem(port, parity=parity) as modem:
            with pytest.raises(vextan.Error) as raised:
                if method == "read":
                    modem.read()
                else:
                    modem.write(vextan.Settings.load(args[1]))
    finally:
        if holder is not None:
            os.close(holder)
    error = raised.value
    assert type(error) is expected_class
    assert error.command == command
    assert error.exit_code == expected.returncode
    assert error.message == expected.stderr.strip()
    assert error.message


def test_the_interpreter_runs_while_a_modem_is_read(emulator: vextan.Emulator) -> None:
    result: list[vextan.Settings] = []
    reader = threading.Thread(target=lambda: result.append(vextan.Modem(emulator.port).read()))
    gaps = []
    last = time.monotonic()
    reader.start()
    while reader.is_alive():
        time.sleep(0.01)
        now = time.monotonic()
        gaps.append(now - last)
        last = now
    reader.join()
    assert result and result[0]["ATID"] == 0x7FFF
    # A read waits over two seconds for the guard times alone; a lock held meanwhile
    # would stop this loop for that long.
    assert len(gaps) > 20
    assert max(gaps) < 1.0


def test_ports_lists_what_the_command_line_lists() -> None:
    listed = cli("ports")
    rows = [line.split("\t") for line in listed.stdout.splitlines()]
    assert [(p.device, p.stable_name, p.description, p.slot or "-") for p in vextan.ports()] == [
        tuple(row) for row in rows
    ]


def test_discover_finds_the_line_and_restore_goes_back_to_the_factorys() -> None:
    with vextan.Emulator(family=868, baud=19200) as emu:
        modem = vextan.Modem(emu.port)
        with pytest.raises(vextan.NoReply):
            modem.identify()
        assert modem.discover() == vextan.LineSettings(19200, "none")
        assert (modem.baud, modem.parity) == (19200, "none")
        assert modem.read().text("ATBD") == "19200"
        modem.restore_factory()
        assert (modem.baud, modem.parity) == (9600, "none")
        assert modem.read().text("ATBD") == "9600"
