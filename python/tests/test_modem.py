"""A Modem against the emulator program: its results are those of vextan-cli."""

from __future__ import annotations

import fcntl
import os
import subprocess
import threading
import time
import types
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
    # The transcript logs bytes as they came, in chunks of any size: the commands are
    # put together from them.
    written = [session for session in sessions(transcript) if "ATID1A2B" in session]
    assert len(written) == 1
    session = written[0]
    assert [c for c in session if c.startswith("ATPL")] == []
    assert session[session.index("ATID1A2B") + 1] == "ATWR"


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


def sessions(transcript: Path) -> list[list[str]]:
    """The commands the host sent, one list per command-mode session ("+++")."""
    sent = bytearray()
    for line in transcript.read_text().splitlines():
        if " host->modem " in line:
            sent += bytes.fromhex(line.rsplit('" ', 1)[1])
    return [
        [c.decode("latin-1") for c in part.split(b"\r") if c]
        for part in bytes(sent).split(b"+++")[1:]
    ]


def test_plan_lists_the_changed_field_and_apply_sends_it_alone(tmp_path: Path) -> None:
    transcript = tmp_path / "modem.log"
    with vextan.Emulator(family=868, transcript=transcript) as emu:
        modem = vextan.Modem(emu.port)
        settings = modem.read()
        settings["ATID"] = 0x1A2B
        change = vextan.Change("ATID", "Network ID", "0x7FFF", "0x1A2B")
        plan = modem.plan(settings)
        assert plan == vextan.Plan([change], []) and plan.pending
        settings.save(tmp_path / "line.json")
        expected = cli("--port", emu.port, "plan", str(tmp_path / "line.json"))
        assert expected.returncode == 5
        assert f"{emu.port}: {plan}\n" == expected.stdout
        assert modem.apply(settings) == [change]
        assert modem.read()["ATID"] == 0x1A2B
        assert modem.apply(settings) == []
        assert "Nothing to change" in modem.log
        assert not modem.plan(settings)
        assert modem.verify(settings).holds
    reads, _, _, first, _, second = sessions(transcript)[:6]
    assert "ATWR" not in reads
    assert [c for c in first if c not in reads] == ["ATID1A2B", "ATWR"]
    assert first[-1] == "ATCN"
    assert [c for c in second if c not in reads] == []


def test_the_key_is_planned_and_applied_but_never_shown(tmp_path: Path) -> None:
    key = "00112233445566778899AABBCCDDEEFF"
    key_file = tmp_path / "modem.key"
    key_file.write_text(key + "\n")
    transcript = tmp_path / "modem.log"
    with vextan.Emulator(family=868, transcript=transcript) as emu:
        modem = vextan.Modem(emu.port, verbose=True)
        settings = modem.read()
        keyed = settings.copy()
        keyed["ATKY"] = key
        plan = modem.plan(keyed)
        assert plan.changes == [vextan.Change("ATKY", "AES Encryption Key", None, None)]
        assert any("in the clear" in w for w in plan.warnings)
        shown = [str(plan), repr(plan), modem.log]
        assert modem.apply(settings, key_file=key_file) == plan.changes
        shown += [modem.log]
    for text in shown + [transcript.read_text()]:
        assert key not in text and key.lower() not in text
    assert "will be set (cannot be compared)" in shown[0]


@pytest.mark.parametrize("method", ["plan", "apply"])
def test_settings_of_another_family_are_refused_and_nothing_is_written(
    method: str, tmp_path: Path
) -> None:
    transcript = tmp_path / "modem.log"
    other = vextan.Settings('{"format": 1, "family": 920, "series": 0, "ATID": "1"}')
    with vextan.Emulator(family=868, transcript=transcript) as emu:
        modem = vextan.Modem(emu.port)
        with pytest.raises(vextan.BadSettings) as raised:
            getattr(modem, method)(other)
    assert raised.value.exit_code == 2 and raised.value.command == method
    assert "920 MHz family, but the modem is of the 868 MHz family" in raised.value.message
    assert all("ATWR" not in s and "ATID1" not in s for s in sessions(transcript))


@pytest.mark.parametrize(
    "why, expected_class, command",
    [
        ('the modem answered "ERROR" to ATID1A2B', vextan.Refused, "ATID1A2B"),
        ("no reply to ATPL2 within 2 s", vextan.NoReply, "ATPL2"),
        ("it reads back 0x7FFF after the write, not 0x1A2B", vextan.ReadBackDiffers, "ATID"),
    ],
)
def test_a_failure_at_a_field_raises_its_class_naming_the_field(
    why: str, expected_class: type[vextan.Error], command: str
) -> None:
    # The lines vextan-cli apply prints when one field fails (the session reports
    # no failed outcome for them).
    field = "Power Level (ATPL)" if "ATPL" in why else "Network ID (ATID)"
    err = f"error: {field}: {why}\nSettings sent before this failure may be active\n"
    result = types.SimpleNamespace(code=1, failure="", err=err, out="", command="", busy=False)
    file = types.SimpleNamespace(path="/tmp/vextan-x.json", source="line.json")
    error = vextan.Modem("/dev/null")._apply_error(result, file)  # type: ignore[arg-type]
    assert type(error) is expected_class
    assert error.command == command and error.exit_code == 1
    assert f"{field}: {why}" in error.message
