"""Fixtures of the vextan package's tests: emulated modems on pseudo-terminals."""

from __future__ import annotations

import os
import pty
import select
import threading
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

import vextan


@pytest.fixture
def emulator() -> Iterator[vextan.Emulator]:
    """An 868 MHz modem of the emulator program, at 9600 baud without parity."""
    with vextan.Emulator(family=868) as emu:
        yield emu


class ScriptedModem:
    """A pseudo-terminal whose far end answers "+++" and "ATCN" with "OK" and
    nothing else: a modem that stops answering in the middle of a read. It keeps
    every byte it received."""

    def __init__(self) -> None:
        self.master, slave = pty.openpty()
        self.port = os.ttyname(slave)
        os.close(slave)
        self.received = b""
        self.commands: list[bytes] = []
        self.first_command = threading.Event()
        self._stop = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self) -> None:
        line = b""
        while not self._stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 256)
            except OSError:
                # No slave is open between two commands: the master reports EIO.
                time.sleep(0.01)
                continue
            self.received += data
            line += data
            if line.endswith(b"+++"):
                os.write(self.master, b"OK\r")
                line = b""
            while b"\r" in line:
                command, _, line = line.partition(b"\r")
                command = command.lstrip(b"+")
                self.commands.append(command)
                if command == b"ATCN":
                    os.write(self.master, b"OK\r")
                else:
                    self.first_command.set()

    def close(self) -> None:
        self._stop = True
        self._thread.join()
        os.close(self.master)


@pytest.fixture
def scripted_modem() -> Iterator[ScriptedModem]:
    modem = ScriptedModem()
    yield modem
    modem.close()


def lock_files(port: str) -> list[Path]:
    """The lock files that may stand for the device (UUCP style, as every serial
    program on the machine takes them)."""
    name = "LCK.." + port.removeprefix("/dev/").replace("/", "_")
    return [Path(folder) / name for folder in ("/var/lock", "/run/lock")]
